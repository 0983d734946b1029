#include "platform/music_player.h"

#include <algorithm>
#include <libopenmpt/libopenmpt.hpp>
#include <libopenmpt/libopenmpt_ext.hpp>
#include <set>
#include <sstream>
#include <string>

namespace platform {

namespace {

std::uint32_t le32(const std::vector<std::uint8_t>& b, std::size_t at) {
    return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<std::uint32_t>(b[at + 3]) << 24);
}
std::uint16_t le16(const std::vector<std::uint8_t>& b, std::size_t at) {
    return static_cast<std::uint16_t>(b[at] | (b[at + 1] << 8));
}

constexpr int xm_effect_sync = 32;  // 'W'

void configure(openmpt::module& m) {
    // Linear interpolation, as the period mixers did.
    m.set_render_param(openmpt::module::RENDER_INTERPOLATIONFILTER_LENGTH, 2);
    // No dither: its noise is seeded at random, and the same show must give
    // the same samples on every run.
    m.ctl_set_integer("dither", 0);
}

}  // namespace

xm_sync_table xm_sync_table::from_xm(const std::vector<std::uint8_t>& b) {
    xm_sync_table table;
    if (b.size() < 80 || std::string(b.begin(), b.begin() + 17) != "Extended Module: ") return table;
    const std::size_t header_size = le32(b, 60);
    const int channels = le16(b, 68);
    const int patterns = le16(b, 70);
    if (channels < 1 || channels > 64 || patterns > 256) return table;
    std::size_t at = 60 + header_size;
    std::vector<std::vector<std::int16_t>> rows;
    for (int p = 0; p < patterns; ++p) {
        if (at + 9 > b.size()) return table;
        const std::size_t pattern_header = le32(b, at);
        const int row_count = le16(b, at + 5);
        const std::size_t packed_size = le16(b, at + 7);
        std::size_t data = at + pattern_header;
        const std::size_t end = data + packed_size;
        if (pattern_header < 9 || end > b.size() || row_count < 1 || row_count > 256) return table;
        std::vector<std::int16_t> sync(static_cast<std::size_t>(row_count), -1);
        if (packed_size > 0) {
            for (int r = 0; r < row_count; ++r) {
                for (int c = 0; c < channels; ++c) {
                    if (data >= end) return table;
                    std::uint8_t fields = b[data];
                    if (fields & 0x80) {
                        ++data;
                    } else {
                        fields = 0x1f;
                    }
                    int effect = -1, param = 0;
                    for (int f = 0; f < 5; ++f) {
                        if (!(fields & (1 << f))) continue;
                        if (data >= end) return table;
                        if (f == 3) effect = b[data];
                        if (f == 4) param = b[data];
                        ++data;
                    }
                    if (effect == xm_effect_sync) sync[static_cast<std::size_t>(r)] = static_cast<std::int16_t>(param);
                }
            }
        }
        rows.push_back(std::move(sync));
        at = end;
    }
    table.rows_ = std::move(rows);
    return table;
}

int xm_sync_table::sync_at(int pattern, int row) const {
    if (pattern < 0 || pattern >= static_cast<int>(rows_.size())) return -1;
    const auto& r = rows_[static_cast<std::size_t>(pattern)];
    if (row < 0 || row >= static_cast<int>(r.size())) return -1;
    return r[static_cast<std::size_t>(row)];
}

namespace {

// A copy of the song for looking, not listening: every channel muted,
// which spares most of the mixing, and played at a low rate; a look every
// 8 ms misses no row (none lasts less than 2.5/255 s).
constexpr int survey_rate = 8000;
constexpr std::size_t survey_chunk = 64;
// A song that has not looped within two hours of playing is taken as one
// that never does.
constexpr std::uint64_t survey_limit = static_cast<std::uint64_t>(survey_rate) * 60 * 60 * 2;

std::unique_ptr<openmpt::module_ext> survey_copy(const std::vector<std::uint8_t>& bytes, int repeat_count) {
    auto m = std::make_unique<openmpt::module_ext>(bytes);
    m->set_repeat_count(repeat_count);
    configure(*m);
    if (auto* channels = static_cast<openmpt::ext::interactive*>(m->get_interface(openmpt::ext::interactive_id)))
        for (int c = 0; c < m->get_num_channels(); ++c) channels->set_channel_mute_status(c, true);
    return m;
}

// Where an XM file's headers say the next part begins, followed as the
// module player follows them: the song header's size, then, from version
// 1.04 on, each pattern's header size and packed size. A header that
// points past the end of the file is damage, and the player's own
// arithmetic with such a size wraps on a 32-bit machine where it does not
// on a 64-bit one, so the same file would play one way in the browser and
// another natively. Empty when every header stays within the file.
std::string xm_header_past_the_end(const std::vector<std::uint8_t>& b) {
    if (b.size() < 80 || std::string(b.begin(), b.begin() + 17) != "Extended Module: ") return {};
    const std::uint64_t size = b.size();
    const std::uint32_t header_size = le32(b, 60);
    std::uint64_t at = 60 + static_cast<std::uint64_t>(header_size);
    if (at > size)
        return "the song's header says it is " + std::to_string(header_size) +
               " bytes long, which runs past the end of the file";
    if (le16(b, 58) < 0x0104) return {};
    const int patterns = le16(b, 70);
    for (int p = 0; p < patterns && at + 4 <= size; ++p) {
        const std::uint32_t pattern_header = le32(b, static_cast<std::size_t>(at));
        const std::uint64_t packed = at + 9 <= size ? le16(b, static_cast<std::size_t>(at + 7)) : 0;
        const std::uint64_t data = at + pattern_header;
        if (data > size)
            return "pattern " + std::to_string(p) + "'s header says it is " + std::to_string(pattern_header) +
                   " bytes long, which runs past the end of the file";
        at = std::min(data + packed, size);
    }
    return {};
}

}  // namespace

song_survey survey_song(const std::vector<std::uint8_t>& bytes) {
    song_survey survey;
    survey.refusal = xm_header_past_the_end(bytes);
    if (!survey.refusal.empty()) return survey;
    std::unique_ptr<openmpt::module_ext> once, twice;
    try {
        once = survey_copy(bytes, 0);
        twice = survey_copy(bytes, 1);
    } catch (const std::exception& e) {
        survey.refusal = std::string("not a module: ") + e.what();
        return survey;
    }
    // What the song plays is learnt by playing it, never from the player's
    // estimate of its length: that estimate is a separate reckoning, and
    // for a damaged song it can differ from what is played, and from one
    // build of the player to another. Played once through, the song ends
    // where it would loop; played twice through, what comes after that
    // point is the loop, breaks and jumps included.
    std::int16_t buffer[survey_chunk];
    std::uint64_t first_time = 0;
    while (first_time < survey_limit) {
        const std::size_t n = once->read(survey_rate, survey_chunk, buffer);
        if (n == 0) break;
        first_time += n;
    }
    once.reset();
    std::set<int> rows_seen;
    std::uint64_t frames = 0;
    while (frames < first_time + survey_limit) {
        const std::size_t n = twice->read(survey_rate, survey_chunk, buffer);
        if (n == 0) break;
        frames += n;
        if (frames <= first_time) continue;
        rows_seen.insert(twice->get_current_row());
        survey.loop_positions.insert(twice->get_current_order());
    }
    std::ostringstream why;
    if (survey.loop_positions.size() < 2) {
        why << "the song plays ";
        if (survey.loop_positions.empty())
            why << "no position";
        else
            why << "position " << *survey.loop_positions.begin() << " over and over";
        why << " once it has looped, so the show's waits for a later position could never end";
        survey.refusal = why.str();
        return survey;
    }
    const char* sep = "";
    for (int r : {1, 32, 48})
        if (!rows_seen.count(r)) {
            why << sep << r;
            sep = " or ";
        }
    if (!why.str().empty())
        survey.refusal =
            "once the song has looped it never plays row " + why.str() + " again, which the show waits for";
    return survey;
}

std::unique_ptr<music_player> music_player::load(const std::vector<std::uint8_t>& bytes, int sample_rate, int channels,
                                                 std::string* why) {
    std::unique_ptr<music_player> p(new music_player);
    try {
        p->module_ = std::make_unique<openmpt::module>(bytes);
    } catch (const std::exception& e) {
        if (why) *why = e.what();
        return nullptr;
    }
    configure(*p->module_);
    p->module_->set_repeat_count(-1);
    p->sync_table_ = xm_sync_table::from_xm(bytes);
    p->sample_rate_ = sample_rate;
    p->channels_ = channels == 1 ? 1 : 2;
    p->note_row();
    return p;
}

music_player::~music_player() = default;

void music_player::note_row() {
    music_status s = current_;
    s.position = module_->get_current_order();
    s.pattern = module_->get_current_pattern();
    s.row = module_->get_current_row();
    const bool new_row =
        !noted_ || s.position != current_.position || s.row != current_.row || s.pattern != current_.pattern;
    if (!new_row) return;
    const int sync = sync_table_.sync_at(s.pattern, s.row);
    if (sync >= 0) s.sync = sync;
    current_ = s;
    noted_ = true;
}

void music_player::render(std::int16_t* out, std::size_t frames) {
    const std::size_t chunk = static_cast<std::size_t>(chunk_frames());
    while (frames > 0) {
        const std::size_t want = std::min(frames, chunk);
        std::size_t got = channels_ == 1 ? module_->read(sample_rate_, want, out)
                                         : module_->read_interleaved_stereo(sample_rate_, want, out);
        if (got < want) {
            // The song never ends while it loops; fill with silence should
            // the player stop anyway, so time keeps its pace.
            std::fill(out + got * static_cast<std::size_t>(channels_), out + want * static_cast<std::size_t>(channels_),
                      std::int16_t{0});
            got = want;
        }
        rendered_ += got;
        out += got * static_cast<std::size_t>(channels_);
        frames -= got;
        note_row();
    }
}

}  // namespace platform
