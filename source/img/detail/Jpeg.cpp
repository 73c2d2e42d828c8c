#include "Jpeg.h"

namespace img {
namespace detail {

namespace {

void errorExit(j_common_ptr cinfo) {
    JpegErrorManager* mgr = reinterpret_cast<JpegErrorManager*>(cinfo->err);
    (*cinfo->err->format_message)(cinfo, mgr->message);
    std::longjmp(mgr->jump, 1);
}

void outputMessage(j_common_ptr) {}

}  // namespace

jpeg_error_mgr* initJpegErrors(JpegErrorManager* mgr) {
    jpeg_std_error(&mgr->pub);
    mgr->pub.error_exit = errorExit;
    mgr->pub.output_message = outputMessage;
    mgr->message[0] = 0;
    return &mgr->pub;
}

}  // namespace detail
}  // namespace img
