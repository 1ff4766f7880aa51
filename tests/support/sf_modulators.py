# SoundFont 2.04 modulators (sections 8.2, 8.4 and 9.5) as far as they move
# initialFilterFc by note-on velocity: whether a zone's filter is on at the
# top cutoff. Records are (source, destination, amount, amount source,
# transform) tuples as the imod and pmod chunks hold them.
import math

CUTOFF = 8
# Section 8.4.2: the default velocity to cutoff modulator. Version 2.01 of
# the standard names a velocity switch as its amount source; the two forms
# are one modulator.
DEFAULT_VELOCITY_TO_CUTOFF = (0x0102, CUTOFF, -2400, 0, 0)
AMOUNT_SOURCE_201 = 0x0D02


def source_output(source, x):
    # Section 8.2.1: a source's output for the normalised input x (0..1):
    # no controller gives 1; the direction turns the input round, the
    # polarity spreads the curve over -1..1 from the middle out.
    if source & 0xFF == 0:
        return 1.0
    curve, bipolar, downward = source >> 10, source >> 9 & 1, source >> 8 & 1
    u = 1.0 - x if downward else x

    def concave(t):
        return 1.0 if t >= 1.0 else min(1.0, -20.0 / 96.0 * math.log10((1.0 - t) ** 2))

    def shape(t):
        return {0: t, 1: concave(t), 2: 1.0 - concave(1.0 - t)}[curve]

    if curve == 3:
        return 1.0 if u >= 0.5 else (-1.0 if bipolar else 0.0)
    if not bipolar:
        return shape(u)
    t = 2.0 * u - 1.0
    return shape(t) if t >= 0 else -shape(-t)


def is_velocity(source):
    return source & 0xFF == 2 and source >> 10 <= 3


def velocity_modulators(records):
    # The records that move the cutoff by velocity, the last of each identity
    # (source, destination, amount source) kept.
    kept = {}
    for source, destination, amount, amount_source, transform in records:
        if destination != CUTOFF or not is_velocity(source):
            continue
        # The standard defines the linear transform and the absolute value:
        # a record of another moves nothing, yet takes its identity's place.
        if transform not in (0, 2):
            amount, transform = 0, 0
        if amount_source & 0xFF != 0 and not is_velocity(amount_source):
            continue
        if source == DEFAULT_VELOCITY_TO_CUTOFF[0] and amount_source == AMOUNT_SOURCE_201:
            amount_source = 0
        kept[(source, amount_source)] = (amount, transform)
    return kept


def zone_modulators(instrument_global, instrument_zone, preset_global, preset_zone):
    # Section 9.5: an instrument zone's modulators replace those of its
    # global zone, which replace the defaults; a preset zone's replace its
    # global zone's, and their amounts add to the instrument's.
    own = {(DEFAULT_VELOCITY_TO_CUTOFF[0], 0): (DEFAULT_VELOCITY_TO_CUTOFF[2], 0)}
    own.update(velocity_modulators(instrument_global))
    own.update(velocity_modulators(instrument_zone))
    added = velocity_modulators(preset_global)
    added.update(velocity_modulators(preset_zone))
    for identity, (amount, transform) in added.items():
        base, kept = own.get(identity, (0, transform))
        own[identity] = (base + amount, kept)
    return own


def velocity_lowers_cutoff(modulators):
    # Whether the modulators, summed, lower the cutoff at some velocity.
    for v in range(128):
        cents = 0.0
        for (source, amount_source), (amount, transform) in modulators.items():
            c = amount * source_output(source, v / 128.0) * source_output(amount_source, v / 128.0)
            cents += abs(c) if transform == 2 else c
        if cents < 0:
            return True
    return False


def filter_on(fc, mod_env_to_fc, mod_lfo_to_fc, modulators):
    # At the top cutoff (13500 cents, 19.9 kHz) a zone is filtered only where
    # something moves its cutoff down: its modulation envelope, its
    # modulation LFO or its velocity modulators.
    return fc != 13500 or mod_env_to_fc < 0 or mod_lfo_to_fc != 0 or velocity_lowers_cutoff(modulators)
