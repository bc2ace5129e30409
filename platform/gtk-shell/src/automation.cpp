// WebDriver automation of the window (test builds only).
#include "shell_internal.hpp"

namespace vor::gtk_shell {

#ifdef VOR_GTK_SHELL_AUTOMATION
// A WebDriver session (WebKitWebDriver) drives the one web view: the view is made "controlled
// by automation", and the session's request for a browsing context is answered with it.
const gboolean controlled_by_automation = TRUE;

namespace {

WebKitWebView* on_automation_create_web_view(WebKitAutomationSession*, gpointer) {
    return state().view;
}

void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer) {
    WebKitApplicationInfo* info = webkit_application_info_new();
    webkit_application_info_set_name(info, state().config->title.c_str());
    webkit_automation_session_set_application_info(session, info);
    webkit_application_info_unref(info);
    g_signal_connect(session, "create-web-view", G_CALLBACK(on_automation_create_web_view),
                     nullptr);
}

} // namespace

void allow_automation(WebKitWebContext* context) {
    webkit_web_context_set_automation_allowed(context, TRUE);
    g_signal_connect(context, "automation-started", G_CALLBACK(on_automation_started), nullptr);
}
#else
const gboolean controlled_by_automation = FALSE;
void allow_automation(WebKitWebContext*) {}
#endif

} // namespace vor::gtk_shell
