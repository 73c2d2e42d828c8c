/*
 * Installs libjpeg error handlers that record messages in a JpegErrorManager. A fatal error is
 * formatted into message and then longjmps to jump, while warnings are formatted into warning and
 * counted.
 */
#include "Jpeg.h"

#include <jerror.h>

namespace img {
namespace detail {

namespace {

void errorExit(j_common_ptr cinfo) {
    JpegErrorManager* mgr = reinterpret_cast<JpegErrorManager*>(cinfo->err);
    (*cinfo->err->format_message)(cinfo, mgr->message);
    std::longjmp(mgr->jump, 1);
}

void emitMessage(j_common_ptr cinfo, int level) {
    if (level >= 0) return;  // traces
    JpegErrorManager* mgr = reinterpret_cast<JpegErrorManager*>(cinfo->err);
    (*cinfo->err->format_message)(cinfo, mgr->warning);
    // A premature end of data is counted as a warning but not as corruption.
    if (cinfo->err->msg_code != JWRN_JPEG_EOF) ++mgr->corruptWarnings;
    ++cinfo->err->num_warnings;
}

}  // namespace

jpeg_error_mgr* initJpegErrors(JpegErrorManager* mgr) {
    jpeg_std_error(&mgr->pub);
    mgr->pub.error_exit = errorExit;
    mgr->pub.emit_message = emitMessage;
    mgr->message[0] = 0;
    mgr->warning[0] = 0;
    mgr->corruptWarnings = 0;
    return &mgr->pub;
}

}  // namespace detail
}  // namespace img
