#pragma once
// Answers worked out once and shared by every conversion in the process:
// a bank asks the same few questions over and over. The table forgets all
// it holds when it reaches its size, so that a long run of banks keeps it
// bounded. The work runs outside the lock; two threads that miss the same
// question both work it out, and the first answer is the one kept.

#include <cstddef>
#include <functional>
#include <mutex>
#include <unordered_map>
#include <utility>

template <typename Question, typename Answer, typename Hash = std::hash<Question>,
          typename Same = std::equal_to<Question>>
class BoundedCache {
public:
    explicit BoundedCache(std::size_t most) : most_(most) {}

    // The answer remembered for the question, or else work's answer, then
    // remembered.
    template <typename Work>
    Answer Find(const Question& question, Work&& work)
    {
        {
            std::lock_guard lock(mutex_);
            if (auto known = answers_.find(question); known != answers_.end())
                return known->second;
        }
        Answer answer = std::forward<Work>(work)();
        std::lock_guard lock(mutex_);
        if (answers_.size() >= most_)
            answers_.clear();
        answers_.emplace(question, answer);
        return answer;
    }

private:
    const std::size_t most_;
    std::mutex mutex_;
    std::unordered_map<Question, Answer, Hash, Same> answers_;
};
