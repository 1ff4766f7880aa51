#include "vgx/src/Fields/ValueFormatCheck.h"

#include "vgx/src/Fields/ControlValue.h"

namespace OV::VGX {

namespace {

enum class State {
    Flags,     // just after "%"
    Width,
    Dot,       // just after "."
    Precision,
    Modifier,  // after a length modifier
    Done,      // the conversion has been written
};

bool IsIn(char c, std::string_view set) { return set.find(c) != std::string_view::npos; }

// Walks one conversion and writes its checked form; the state machine of
// the check. Characters that fit nowhere are dropped and leave the state.
class ConversionCheck {
public:
    ConversionCheck(std::string& out, bool integerField) : out_(out), integer_(integerField) {}

    bool Done() const { return state_ == State::Done; }

    void Take(char c)
    {
        if (IsIn(c, " #+-"))
            TakeFlag(c);
        else if (c >= '0' && c <= '9')
            TakeDigit(c);
        else if (c == '.')
            TakeDot();
        else if (IsIn(c, "hlL"))
            TakeModifier(c);
        else if (IsIn(c, "dioxXu"))
            TakeIntegerConversion(c);
        else if (IsIn(c, "eEfgG"))
            TakeConversion(integer_ ? "d" : std::string(1, c));
        else if (IsIn(c, "cCsSnp"))
            TakeConversion("?");
        else
            Finish(std::string(1, c));
    }

private:
    void TakeFlag(char c)
    {
        if (state_ == State::Flags)
            out_ += c;
    }

    void TakeDigit(char c)
    {
        switch (state_) {
        case State::Flags:
            if (c == '0') {
                out_ += c;
            } else {
                state_ = State::Width;
                hadWidth_ = true;
                out_ += c;
            }
            break;
        case State::Width: out_ += c; break;
        case State::Dot:
        case State::Precision:
            // The state moves on for an integer field too, though it keeps
            // no precision: "%3.0f" becomes "%3d".
            state_ = State::Precision;
            hadPrecision_ = true;
            if (!integer_)
                out_ += c;
            break;
        default: break;
        }
    }

    void TakeDot()
    {
        if (state_ != State::Flags && state_ != State::Width)
            return;
        state_ = State::Dot;
        if (!integer_)
            out_ += '.';
    }

    void TakeModifier(char c)
    {
        if (state_ != State::Flags && state_ != State::Width && state_ != State::Precision)
            return;
        state_ = State::Modifier;
        modifierAt_ = out_.size();
        out_ += c;
    }

    void TakeConversion(const std::string& written)
    {
        if (state_ == State::Dot)
            return;
        Finish(written);
    }

    // A floating field shows an integer conversion with one decimal after a
    // width, as "%3d" → "%3.1f"; a precision of the caller's is kept, which
    // a second one would make a conversion the C library does not know.
    void TakeIntegerConversion(char c)
    {
        if (state_ == State::Dot)
            return;
        if (integer_) {
            Finish(std::string(1, c));
            return;
        }
        // The modifier was meant for the integer; a double takes none.
        if (state_ == State::Modifier)
            out_.resize(modifierAt_);
        Finish(hadWidth_ && !hadPrecision_ ? ".1f" : "f");
    }

    void Finish(const std::string& written)
    {
        out_ += written;
        state_ = State::Done;
    }

    std::string& out_;
    bool integer_;
    State state_ = State::Flags;
    bool hadWidth_ = false;
    bool hadPrecision_ = false;
    std::size_t modifierAt_ = 0;
};

// The first "%" that begins a conversion; "%%" pairs before it are text.
std::size_t FindConversion(std::string_view format)
{
    for (std::size_t i = 0; i < format.size(); ++i) {
        if (format[i] != '%')
            continue;
        if (i + 1 < format.size() && format[i + 1] == '%')
            ++i;
        else
            return i;
    }
    return std::string_view::npos;
}

// The rest after the conversion, every "%" in it shown as text.
void AppendAsText(std::string& out, std::string_view rest)
{
    for (std::size_t i = 0; i < rest.size(); ++i) {
        if (rest[i] != '%') {
            out += rest[i];
            continue;
        }
        out += "%%";
        if (i + 1 < rest.size() && rest[i + 1] == '%')
            ++i;
    }
}

} // namespace

std::string CheckValueFormat(std::string_view format, int32_t valueType)
{
    if (valueType != ValueFloat && valueType != ValueInteger && valueType != ValueDouble)
        return std::string(format);
    std::size_t percent = FindConversion(format);
    if (percent == std::string_view::npos)
        return std::string(format);
    std::string out(format.substr(0, percent + 1));
    ConversionCheck check(out, valueType == ValueInteger);
    std::size_t i = percent + 1;
    for (; i < format.size() && !check.Done(); ++i)
        check.Take(format[i]);
    if (check.Done())
        AppendAsText(out, format.substr(i));
    return out;
}

} // namespace OV::VGX
