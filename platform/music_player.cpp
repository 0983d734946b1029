#include "platform/music_player.h"

#include <algorithm>
#include <libopenmpt/libopenmpt.hpp>
#include <libopenmpt/libopenmpt_ext.hpp>
#include <set>
#include <sstream>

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

song_survey survey_song(const std::vector<std::uint8_t>& bytes) {
    song_survey survey;
    std::unique_ptr<openmpt::module_ext> m;
    try {
        m = std::make_unique<openmpt::module_ext>(bytes);
    } catch (const std::exception& e) {
        survey.refusal = std::string("not a module: ") + e.what();
        return survey;
    }
    // Played twice, the second time through is the loop. Start just before
    // the first time through ends and note every row and position met from
    // the loop's start to its end, at a low rate, a look every 8 ms: no row
    // lasts less than 2.5/255 s. Nothing is listened to, so every channel
    // is muted, which spares most of the mixing.
    m->set_repeat_count(1);
    configure(*m);
    if (auto* channels = static_cast<openmpt::ext::interactive*>(m->get_interface(openmpt::ext::interactive_id)))
        for (int c = 0; c < m->get_num_channels(); ++c) channels->set_channel_mute_status(c, true);
    constexpr int rate = 8000;
    constexpr std::size_t chunk = 64;
    constexpr double lead_in_s = 0.5;
    const std::uint64_t limit = static_cast<std::uint64_t>(rate) * 60 * 60 * 2;
    // A damaged module can report any duration at all; one that is not a
    // finite number of seconds within the limit is played from the start,
    // the same way on every machine (converting it as it is would not be).
    double once_s = m->get_duration_seconds();
    if (!(once_s >= 0 && once_s * rate < static_cast<double>(limit))) once_s = 0;
    const double seek_s = once_s > lead_in_s ? once_s - lead_in_s : 0.0;
    if (seek_s > 0) m->set_position_seconds(seek_s);
    const auto loop_from = static_cast<std::uint64_t>((once_s - seek_s) * rate);
    std::int16_t buffer[chunk];
    std::set<int> rows_seen;
    std::uint64_t frames = 0;
    while (frames < limit) {
        const std::size_t n = m->read(rate, chunk, buffer);
        if (n == 0) break;
        frames += n;
        if (frames <= loop_from) continue;
        rows_seen.insert(m->get_current_row());
        survey.loop_positions.insert(m->get_current_order());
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
