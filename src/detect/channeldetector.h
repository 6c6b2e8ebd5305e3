#pragma once
// The click detector over one channel of one stretch, with the buffers it
// reuses from stretch to stretch: one per scanning thread.

#include "detect/clickfinder.h"

#include <cstdint>
#include <span>
#include <vector>

namespace hush::detect {

class ChannelDetector {
public:
    // Appends the candidates of `channel` whose first frame lies in
    // [from, to), in order of start.
    void run(std::span<const SampleFrame> frames, Channel channel, int64_t from, int64_t to,
             const ClickDetectorParams& params, std::vector<ClickCandidate>& out);

    // Frames on each side of a range that a second pass's first pass covers.
    static int64_t secondPassReach(const ClickDetectorParams& p);

private:
    struct Stretch;
    // Frames of a candidate's lead and widening that the music outside it
    // predicts: taken off once the candidate is kept.
    struct Pads {
        int32_t lead = 0;
        int32_t tail = 0;
    };
    static ClickCandidate trimmed(ClickCandidate c, const Pads& music)
    {
        c.start += music.lead;
        c.length -= music.lead + music.tail;
        return c;
    }
    static Stretch stretch(std::span<const SampleFrame> frames, Channel channel, int64_t from, int64_t to,
                           const ClickDetectorParams& params);
    void read(const Stretch& s, Channel channel);
    void pass(const Stretch& s, Channel channel, int64_t from, int64_t to, std::vector<ClickCandidate>& out);
    void fill(const Stretch& s, const std::vector<ClickCandidate>& found);
    void model(const Stretch& s);
    void deviations(const Stretch& s);
    void backward(const Stretch& s, int64_t first, int64_t from, int64_t to);
    std::vector<ClickCandidate> grow(const Stretch& s, int64_t seedLo, int64_t seedHi, std::vector<Pads>& music);
    bool crackle(const Stretch& s, const ClickCandidate& c) const;
    bool splitCrackle(const Stretch& s, const ClickCandidate& c, bool whole, std::vector<ClickCandidate>& out);
    float otherChannelError(const Stretch& s, const ClickCandidate& c);
    bool continues(const Stretch& s, const ClickCandidate& c);
    void keepClicks(const Stretch& s, std::vector<ClickCandidate>& found, const std::vector<Pads>& music, int64_t from,
                    int64_t to, std::vector<ClickCandidate>& out);

    std::vector<float> x_;       // the channel's samples over the stretch and its context
    std::vector<float> forward_; // forward prediction error over the modelled part
    std::vector<float> backward_;
    std::vector<float> coef_;    // order coefficients per block
    std::vector<float> dev_;     // robust deviation per scale block
    std::vector<float> peak_;    // peak |forward error| per scale block
    std::vector<uint8_t> railed_; // scale blocks that hold a sample at the rail
    std::vector<float> hann_;
    std::vector<float> windowed_;
    std::vector<double> corr_;
    std::vector<uint8_t> taken_; // frames inside some candidate
    // The other channel's model, built only for the blocks that a weak
    // candidate falls in: coefficients and robust deviation per block.
    std::vector<float> otherCoef_;
    std::vector<float> otherDev_; // 0: not built yet
    std::vector<float> otherX_;
    std::vector<float> otherError_;
    std::vector<float> continueCoef_; // the models before and after a candidate
};

} // namespace hush::detect
