/*
 * Runs the smear scene on the two shared fields, both starting as identity offsets into the smear
 * picture. Each pass sets every interior cell to the floored average of its four neighbours in the
 * other field, then draws the picture through the result. Random 16x16 squares add 63 to both
 * fields until the target position, then averaging alone continues until music row 48. pass takes
 * the AVX2 build when the machine has it.
 */
#include "scenes/smear_field.h"

#include "display/display.h"
#include "display/scene_palettes.h"
#include "platform/platform.h"
#include "scenes/field_loops.h"
#include "scenes/water_fields.h"
#include "show/music_clock.h"
#include "show/show_data.h"

namespace {
using field_loops::draw_kind;
using field_loops::read_kind;

// The floor of the average of the four neighbours; the old value is not read.
struct smear_rule {
    [[gnu::always_inline]] std::int32_t operator()(const std::int32_t* source, std::int32_t, int i) const {
        return field_loops::s32(field_loops::neighbour_sum(source, i)) >> 2;
    }
};

template <draw_kind draw>
void pass_plain(std::int32_t* target, const std::int32_t* source, const std::uint8_t* pixels) {
    field_loops::step_and_draw<draw, read_kind::byte>(target, source, pixels, smear_rule{});
}
#if SHOW_AVX2_LOOPS
// The smear picture has the water picture and more before it, so the
// draw's word reads may end with the byte they fetch.
template <draw_kind draw>
SHOW_AVX2_LOOP void pass_avx2(std::int32_t* target, const std::int32_t* source, const std::uint8_t* pixels) {
    field_loops::step_and_draw<draw, read_kind::word_ending>(target, source, pixels, smear_rule{});
}
// A word_ending read fetches the three bytes before each picture byte, so the picture must start
// at least three bytes into show_data.
static_assert(smear_picture >= 3);
#endif

template <draw_kind draw>
void pass(std::int32_t* target, const std::int32_t* source, const std::uint8_t* pixels) {
#if SHOW_AVX2_LOOPS
    if (field_loops::use_avx2_loops()) return pass_avx2<draw>(target, source, pixels);
#endif
    pass_plain<draw>(target, source, pixels);
}
}  // namespace

void smear_step(std::int32_t* target, const std::int32_t* source) { pass<draw_kind::none>(target, source, nullptr); }

void smear_step_and_draw(std::int32_t* target, const std::int32_t* source) {
    pass<draw_kind::mapped>(target, source, show_data + smear_picture);
}

void smear_scene() {
    set_identity_field(field_b);
    set_identity_field(field_a);
    set_black_palette();
    clear_screen();
    set_smear_palette();
    draw_full_picture(smear_picture);
    wait_for_row(1);
    position_target target(music_position + 3);
    do {
        // next_random gives 0..32767, so column is 1..302 and row 1..182; a 16-cell square then
        // ends by column 317 and row 197, inside the interior.
        const std::int32_t column = next_random() * 302 / 32768 + 1;
        const std::int32_t row = next_random() * 182 / 32768 + 1;
        add_square(row, column, 16, 63);
        smear_step_and_draw(field_a, field_b);
        full_screen_drawn();
        smear_step_and_draw(field_b, field_a);
        full_screen_drawn();
        poll_music_clock();
    } while (!target.reached());
    do {
        smear_step_and_draw(field_a, field_b);
        full_screen_drawn();
        smear_step_and_draw(field_b, field_a);
        full_screen_drawn();
        poll_music_clock();
    } while (music_row != 48);
}
