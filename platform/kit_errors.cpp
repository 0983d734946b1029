// The sound kit's error texts, the words the show prints after "MIDAS error: ".
#include "platform/platform.h"

namespace {
// The array is indexed by the kit's error code, so an entry's position is its code: "OK" is code
// 0, and inserting a text shifts every later code. The declared size kit_error_count makes the
// compiler reject more texts than codes.
constexpr const char* error_texts[kit_error_count] = {
    "OK",
    "Undefined error",
    "Out of memory",
    "Heap corrupted",
    "Invalid memory block",
    "Out of EMS memory",
    "EMS memory heap corrupted",
    "Invalid EMS memory block",
    "Expanded Memory Manager failure",
    "Out of soundcard memory",
    "Soundcard memory heap corrupted",
    "Invalid soundcard memory block",
    "Out of sample handles",
    "Unable to open file",
    "Unable to read file",
    "Invalid module file",
    "Invalid instrument in module",
    "Invalid pattern data in module",
    "Invalid channel number",
    "Invalid sample handle",
    "Sound Device channels not open",
    "Sound Device hardware failure",
    "Invalid function arguments",
    "File does not exist",
    "Invalid file handle",
    "Access denied",
    "File exists",
    "Too many open files",
    "Disk full",
    "Unexpected end of file",
    "Invalid path",
    "Unable to write file",
    "Unable to lock Virtual DMA buffer",
    "Unable to use Virtual DMA Services",
    "Invalid Virtual DMA Service version",
    "DPMI failure",
    "Invalid segment descriptor",
    "Out of system resources",
    "Invalid device used",
    "Unsupported function used",
    "Device is not available",
    "Device is busy",
    "Unsupported output mode used",
    "Unable to lock memory",
    "DirectSound Window Handle not set",
    "Invalid ADPCM data",
    "Invalid sample type",
    "No module is being played",
};
}  // namespace

// The range check comes before indexing, so a negative code or one at or past kit_error_count
// reads nothing out of bounds. Such a code gets the same text as the generic undefined-error
// entry, and the caller can still print something.
const char* kit_error_text(int code) {
    if (code < 0 || code >= kit_error_count) return "Undefined error";
    return error_texts[code];
}
