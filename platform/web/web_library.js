// The imports of the web back end (web_imports.h). Each hands over to the
// page object given to the instance as Module.page (page/show.js); the
// three that wait are listed in ASYNCIFY_IMPORTS by the build.
mergeInto(LibraryManager.library, {
  web_now_ms: function () { return performance.now(); },

  web_sleep_until_ms: function (t) {
    return Asyncify.handleSleep(function (wakeUp) { Module.page.sleepUntil(t, wakeUp); });
  },

  web_present: function (retrace, indices, palette) {
    Module.page.present(retrace, HEAPU8.subarray(indices, indices + 64000), HEAPU8.subarray(palette, palette + 768));
  },
  web_graphics_mode: function (on) { Module.page.graphicsMode(on !== 0); },

  web_note_status: function (retrace, position, pattern, row) { Module.page.noteStatus(retrace, position, pattern, row); },
  web_note_call: function (number, begin) { Module.page.noteCall(number, begin !== 0); },
  web_console: function (stream, text, length) {
    Module.page.console(stream, new TextDecoder().decode(HEAPU8.slice(text, text + length)));
  },

  web_text_screen: function (text, line, from, to) { Module.page.textScreen(UTF8ToString(text), line, from, to); },
  web_menu_key: function () {
    return Asyncify.handleSleep(function (wakeUp) { Module.page.nextMenuKey(wakeUp); });
  },

  web_sound_available: function () { return Module.page.soundAvailable() ? 1 : 0; },
  web_audio_open: function (rate, channels, bits, silentReason) {
    return Asyncify.handleSleep(function (wakeUp) {
      Module.page.audioOpen(rate, channels, bits, silentReason).then(function (playing) { wakeUp(playing ? 1 : 0); });
    });
  },
  web_audio_close: function () { Module.page.audioClose(); },
  web_audio_push: function (samples, frames) {
    var n = frames * Module.page.audioChannels();
    Module.page.audioPush(HEAPF32.slice(samples >> 2, (samples >> 2) + n), frames);
  },
  web_audio_stop: function () { Module.page.audioStop(); },
  web_audio_heard_frame: function () { return Module.page.audioHeardFrame(); },
  web_audio_underruns: function () { return Module.page.audioUnderruns(); },
  web_audio_output_latency_ms: function () { return Module.page.audioOutputLatencyMs(); },

  web_show_end: function (status) { Module.page.showEnded(status); },
});
