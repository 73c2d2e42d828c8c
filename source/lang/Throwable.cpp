/*
 * Formats the message once when a Throwable is built, keeps that text, and logs each creation as a
 * warning.
 */
#include <lang/Throwable.h>
#include <lang/log.h>

namespace lang {

Throwable::Throwable(const Format& message) : m_message(message), m_text(message.format()) {
    log::log("Throwable", __FILE__, "Throwable", 25, log::WARNING, "Created Throwable( \"%s\" )",
             m_text.c_str());
}

Throwable::~Throwable() {}

}  // namespace lang
