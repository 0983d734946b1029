// Where a player sends the show's music, and how much of it has been heard.
//
// The show writes its rendered music in order, as far ahead of what is
// heard as the sink has room for: the room is the player's margin. What
// has been heard is the player's master clock: the picture follows it.
#pragma once

#include <cstddef>
#include <cstdint>

namespace platform::player {

class sound_sink {
public:
    virtual ~sound_sink() = default;

    // Frames of music (at rate(), channels() samples each) that can be
    // written at host time `host_ns` without overrunning the margin.
    virtual std::size_t room(std::int64_t host_ns) = 0;
    virtual void write(const std::int16_t* samples, std::size_t frames) = 0;
    // Starts playing what was written; the heard clock runs from here.
    virtual void start(std::int64_t host_ns) = 0;
    virtual bool started() const = 0;
    // No more music comes: running out at the end is no underrun.
    virtual void end() = 0;

    // How far into the music is heard at host time `host_ns`, in
    // nanoseconds of music (0 before the first frame is heard). Never
    // beyond what was written: when the music runs out, what is heard
    // stops, and the picture with it.
    virtual std::int64_t heard_ns(std::int64_t host_ns) = 0;
    // Times the music ran dry: the output wanted music that had not been
    // written yet (one for each stretch of silence, however long).
    virtual std::uint64_t underruns() const = 0;

    virtual int rate() const = 0;
    virtual int channels() const = 0;
    std::uint64_t written() const { return written_; }
    // Nanoseconds of music written so far.
    std::int64_t written_ns() const {
        return static_cast<std::int64_t>(written_ * 1'000'000'000ULL / static_cast<std::uint64_t>(rate()));
    }

protected:
    std::uint64_t written_ = 0;
};

}  // namespace platform::player
