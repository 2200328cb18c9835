#pragma once

#include <optional>

namespace kv
{
// Follows registered-parameter 0 (pitch-bend range) through controllers 101/100 (select), 99/98
// (non-registered select, which disables it), 6 (data MSB) and 38 (data LSB) on each channel.
// Data bytes may come in either order after a selection: an MSB alone gives the plain value, an
// MSB with its LSB gives MSB + LSB / 100 semitones. Selecting a parameter forgets earlier data,
// so a stale LSB never joins a later MSB.
class RpnParser
{
public:
    // Returns the bend range in semitones when this controller completes a value of parameter 0.
    std::optional<float> process (int midiChannel, int controller, int value) noexcept
    {
        if (midiChannel < 1 || midiChannel > 16)
            return {};
        auto& s = state[midiChannel - 1];

        switch (controller)
        {
            case 101: s.select (false); s.paramMsb = value; return {};
            case 100: s.select (false); s.paramLsb = value; return {};
            case 99:  s.select (true); s.paramMsb = value; return {};
            case 98:  s.select (true); s.paramLsb = value; return {};
            case 6:
            {
                const bool lsbFirst = s.dataMsb < 0 && s.dataLsb >= 0;
                s.dataMsb = value;
                if (! s.isBendRange())
                    return {};
                return lsbFirst ? (float) value + (float) s.dataLsb / 100.0f : (float) value;
            }
            case 38:
            {
                s.dataLsb = value;
                if (! s.isBendRange() || s.dataMsb < 0)
                    return {};
                return (float) s.dataMsb + (float) value / 100.0f;
            }
            default:
                return {};
        }
    }

    void reset() noexcept
    {
        for (auto& s : state)
            s = {};
    }

private:
    struct ChannelState
    {
        int paramMsb = -1, paramLsb = -1;
        bool nonRegistered = false;
        int dataMsb = -1, dataLsb = -1;

        void select (bool nrpn) noexcept
        {
            if (nrpn != nonRegistered)
                paramMsb = paramLsb = -1;
            nonRegistered = nrpn;
            dataMsb = dataLsb = -1;
        }

        bool isBendRange() const noexcept { return ! nonRegistered && paramMsb == 0 && paramLsb == 0; }
    };

    ChannelState state[16];
};
} // namespace kv
