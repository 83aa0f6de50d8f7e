/*
 * Every message of the core goes through one replaceable Messages object, which writes to standard
 * error until a program installs its own. The free helpers always beep first, then show a box or
 * notify, each with a fixed caption and icon.
 */
#include "platform/messages.h"

#include <cstdio>

#include "text/charset.h"
#include "text/cz.h"

namespace vrx::platform {
namespace {
StderrMessages g_default;
Messages* g_messages = &g_default;
}  // namespace

Messages& messages() {
    return *g_messages;
}
void setMessages(Messages* m) {
    // A null pointer puts the standard-error default back, so messages() never dereferences null.
    g_messages = m ? m : &g_default;
}

void error(std::string_view text) {
    messages().beep();
    messages().show("Chyba", text, Icon::Warning);
}

void information(std::string_view text) {
    messages().beep();
    messages().show("Informace", text, Icon::Information);
}

void notifyError(std::string_view text) {
    messages().beep();
    messages().notify("Chyba", text, Icon::Warning);
}

void notifyInformation(std::string_view text) {
    messages().beep();
    messages().notify("Informace", text, Icon::Information);
}

void StderrMessages::show(std::string_view caption, std::string_view text, Icon) {
    std::string c = text::cp1250ToUtf8(caption), t = text::cp1250ToUtf8(text);
    std::fprintf(stderr, "%s: %s\n", c.c_str(), t.c_str());
}

bool StderrMessages::ask(std::string_view caption, std::string_view text) {
    // With nobody to answer, the question is only printed and counts as Cancel.
    show(caption, text, Icon::Question);
    return false;
}

}  // namespace vrx::platform
