// The imports of the web back end (web_imports.h). Each hands over to the
// page object given to the instance as Module.page (page/show.js gathers
// it from the page's modules); the three that wait are listed in
// ASYNCIFY_IMPORTS by the build.
mergeInto(LibraryManager.library, {
  web_now_ms: function () { return performance.now(); },

  web_wait_turn: function () {
    return Asyncify.handleSleep(function (wakeUp) { Module.page.waitTurn(wakeUp); });
  },

  web_draw: function (retrace, indices, palette, hashLine) {
    Module.page.draw(retrace, HEAPU8.subarray(indices, indices + 64000), HEAPU8.subarray(palette, palette + 768),
      UTF8ToString(hashLine));
  },
  web_graphics_mode: function (on) { Module.page.graphicsMode(on !== 0); },

  web_note_status: function (retrace, position, pattern, row) { Module.page.noteStatus(retrace, position, pattern, row); },
  web_note_call: function (number, begin) { Module.page.noteCall(number, begin !== 0); },
  web_console: function (text, length) {
    Module.page.console(new TextDecoder().decode(HEAPU8.slice(text, text + length)));
  },

  web_text_screen: function (text, line, from, to) { Module.page.textScreen(UTF8ToString(text), line, from, to); },
  web_menu_key: function (name, capacity) {
    return Asyncify.handleSleep(function (wakeUp) {
      Module.page.nextMenuKey(function (key) {
        stringToUTF8(key, name, capacity);
        wakeUp();
      });
    });
  },

  web_sound_available: function () { return Module.page.soundAvailable() ? 1 : 0; },
  web_audio_open: function (rate, channels, bits, noSoundChosen) {
    return Asyncify.handleSleep(function (wakeUp) {
      Module.page.audioOpen(rate, channels, bits, noSoundChosen !== 0).then(function (playing) { wakeUp(playing ? 1 : 0); });
    });
  },
  web_audio_close: function () { Module.page.audioClose(); },
  web_audio_push: function (samples, frames) {
    var n = frames * Module.page.audioChannels();
    Module.page.audioPush(HEAPF32.slice(samples >> 2, (samples >> 2) + n), frames);
  },
  web_audio_play: function () { Module.page.audioPlay(); },
  web_audio_end: function () { Module.page.audioEnd(); },
  web_audio_heard_frames: function (atMs) { return Module.page.audioHeardFrames(atMs); },
  web_audio_underruns: function () { return Module.page.audioUnderruns(); },
  web_audio_output_latency_ms: function () { return Module.page.audioOutputLatencyMs(); },

  web_show_end: function (status) { Module.page.showEnded(status); },
});
