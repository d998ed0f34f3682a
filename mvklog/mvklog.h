/* Trace logging into a shared, fixed-width, wrapping text file.
 *
 * A module names itself by a short name, calls fnLOGInit once with its
 * settings file and then logs with the six entry calls. Every call returns 0
 * when the entry was written or deliberately left out (logging switched off,
 * a switch off, a filter not matched), 1 when the module was never
 * initialised, or another error code of the library (each also reported on the
 * debugger output as a "****LOG ERROR" line). Callers need not look at it.
 *
 * Settings file: section "LOGInitSettings" with the keys Enable, File,
 * Timeout, WrapAtMax, MaxLines, LogParams, LogComments, LogVariables,
 * UseOutputDebug, FilterFunctions, FilterVariables and FilterComments.
 * A bare file name is looked up in the Windows directory (MVK_WINDOWS_DIR,
 * default /etc); a name holding '/' or '\' is used as it stands; null means
 * the calling module's own file name with ".INI" in place of its extension.
 *
 * Value of fnLOGFunctionParam and fnLOGVariable: pointer-sized, so that a
 * string can be passed for "%s". The format must hold exactly one conversion
 * of d i u x X o c s p, with optional flags (-+ #0), width and precision given
 * as digits, and any text and "%%" around it. d, i and c take the low 32 bits
 * as int, u x X o as unsigned int, s a const char*, p a void*. A %s value of 0
 * is shown as "(null)". A format that breaks these rules (no conversion, more
 * than one, %n, '*', a length modifier, an unknown letter, or a null format)
 * is not applied: the text is the format as it stands, a blank and the value
 * in hexadecimal ("%ld 0x2A"). Value texts are cut at 1023 characters.
 */
#ifndef HESTORA_MVKLOG_H
#define HESTORA_MVKLOG_H

#include <stdint.h>

#if defined(_WIN32)
#define MVKLOG_API
#else
#define MVKLOG_API __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

MVKLOG_API int fnLOGInit(const char* module, const char* source, int line, const char* settingsFile);
MVKLOG_API int fnLOGFunction(const char* module, const char* source, int line, const char* function);
MVKLOG_API int fnLOGFunctionParam(const char* module, const char* source, int line, const char* name,
                                  const char* format, intptr_t value);
MVKLOG_API int fnLOGErr(const char* module, const char* source, int line, const char* errorCode, const char* errorText);
MVKLOG_API int fnLOGComment(const char* module, const char* source, int line, const char* comment);
MVKLOG_API int fnLOGVariable(const char* module, const char* source, int line, const char* name, const char* format,
                             intptr_t value);
MVKLOG_API int fnLOGNumErr(const char* module, const char* source, int line, int error, const char* errorText);

#ifdef __cplusplus
}
#endif

#endif
