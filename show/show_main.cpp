/*
 * Runs the show from start to end. It sets up sound (with the configuration menu when asked for or
 * when no card answers), switches to graphics mode and builds the tables. It then reads the data
 * file, loads and plays the module, and makes the 26 scene_order calls in sequence, each wrapped
 * in trace hooks that get its 1-based number and name. Finally it stops and frees the module and
 * closes the kit. Every kit call that reports failure goes through fatal_sound_error, which ends
 * the program with status 255.
 */
#include "show/show_main.h"

#include "display/display.h"
#include "display/scene_palettes.h"
#include "platform/platform.h"
#include "scenes/slide_in.h"
#include "scenes/smear_field.h"
#include "scenes/still_pictures.h"
#include "scenes/water_fields.h"
#include "scenes/zoom_trails.h"
#include "show/data_layout.h"
#include "show/music_clock.h"
#include "show/show_data.h"

// Each name spells its call, with offsets in decimal (48000 is first_banner), so traces can be
// matched to this table. Each zoom_trail_banner is preceded by clear_screen and set_ramp_palette.
const scene_call scene_order[scene_call_count] = {
    {"clear_screen", clear_screen},
    {"set_ramp_palette", set_ramp_palette},
    {"slide_in_picture(0)", [] { slide_in_picture(0); }},
    {"fade_out_ramp_palette", fade_out_ramp_palette},
    {"clear_screen", clear_screen},
    {"set_ramp_palette", set_ramp_palette},
    {"zoom_trail_banner(48000, 2)", [] { zoom_trail_banner(first_banner, 2); }},
    {"set_ramp_palette", set_ramp_palette},
    {"slide_in_picture(1)", [] { slide_in_picture(1); }},
    {"fade_out_ramp_palette", fade_out_ramp_palette},
    {"clear_screen", clear_screen},
    {"set_ramp_palette", set_ramp_palette},
    {"zoom_trail_banner(80000, 1)", [] { zoom_trail_banner(second_banner, 1); }},
    {"set_ramp_palette", set_ramp_palette},
    {"slide_in_picture(2)", [] { slide_in_picture(2); }},
    {"fade_out_ramp_palette", fade_out_ramp_palette},
    {"clear_screen", clear_screen},
    {"set_ramp_palette", set_ramp_palette},
    {"zoom_trail_banner(112000, 1)", [] { zoom_trail_banner(third_banner, 1); }},
    {"zoom_trail_animation", zoom_trail_animation},
    {"water_scene", water_scene},
    {"ripple_scene", ripple_scene},
    {"still_banner_scene(400768)", [] { still_banner_scene(first_still_banner); }},
    {"still_picture_scene", still_picture_scene},
    {"still_banner_scene(496768)", [] { still_banner_scene(second_still_banner); }},
    {"smear_scene", smear_scene},
};

void fatal_sound_error() {
    set_text_mode();
    console_printf("MIDAS error: %s\n", kit_error_text(kit_last_error()));
    kit_close();  // a failure here has nothing left to report to
    platform_exit(sound_error_status);
}

int show_main(int argc) {
    // Any argument at all brings up the sound configuration menu; without
    // one, the menu comes only when no sound card answers.
    const bool run_menu = argc > 1 || !kit_detect_sound_card();
    // A declined menu with no kit error prints "User exit!" and the show goes on to startup.
    if (run_menu && !kit_config_menu()) {
        if (kit_last_error() != 0) fatal_sound_error();
        console_printf("User exit!\n");
    }
    console_set_unbuffered();
    kit_startup();
    set_graphics_mode();
    init_row_offset();
    // Tables, picture data and both identity fields are ready before kit_init, so no scene waits
    // on loading once the music has started.
    build_zoom_maps();
    load_show_data();
    set_identity_field(field_b);
    set_identity_field(field_a);
    if (!kit_init()) fatal_sound_error();
    kit_module* module = kit_load_module(show_module_file_name);
    if (!module) fatal_sound_error();
    if (!kit_play_module(module, 0)) fatal_sound_error();

    for (int i = 0; i < scene_call_count; ++i) {
        // Scene numbers in traces run 1 to 26, not 0 to 25.
        trace_scene_begin(i + 1, scene_order[i].name);
        scene_order[i].run();
        trace_scene_end(i + 1, scene_order[i].name);
    }

    // Shutdown runs in the reverse order of setup, stopping before freeing and freeing before
    // closing; text mode is restored only after all three succeed.
    if (!kit_stop_module(module)) fatal_sound_error();
    if (!kit_free_module(module)) fatal_sound_error();
    if (!kit_close()) fatal_sound_error();
    set_text_mode();
    return 0;
}
