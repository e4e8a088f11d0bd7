// The main window on Linux: a GTK 3 window holding a WebKitGTK 4.1 web view that shows the
// embedded interface from the app:// scheme and answers the page's command bridge.
#include <glib-unix.h>
#include <gtk/gtk.h>
#include <libsoup/soup.h>
#include <webkit2/webkit2.h>

#include <memory>
#include <string>

#include "app_identity.hpp"
#include "assets/embedded_assets.hpp"
#include "platform/gtk/g_owned.hpp"
#include "platform/main_window.hpp"
#include "platform/single_instance.hpp"
#include "platform/web_policy.hpp"

namespace talvek {
namespace {

// The page posts to window.webkit.messageHandlers under this name. The signal detail in the
// constructor spells the same word out, so both must change together.
constexpr const char* k_bridge_name = "talvek";

// Builds the web context, the view and the window in that order, then lets GTK's main loop drive
// everything through static callbacks. Each callback that needs the object gets it as user_data, a
// plain pointer that keeps nothing alive, so the object must stay at one address and outlive the
// loop, and the AppContext must outlive the object.
class GtkMainWindow final : public MainWindow {
public:
    // The policy text is computed once here from the settings and reused for each load of the
    // start page; a later change of the settings does not reach it.
    GtkMainWindow(AppContext& context, const WindowOptions& options)
        : context_(context), csp_(content_security_policy(context.settings)) {
        const std::string data_dir = options.web_data_dir.string();
        const std::string cache_dir = (options.web_data_dir / "cache").string();
        // The web context takes its own reference to the data manager, so this local one can be
        // dropped at the end of the constructor.
        const GOwned<WebKitWebsiteDataManager> data_manager(webkit_website_data_manager_new(
            "base-data-directory", data_dir.c_str(), "base-cache-directory", cache_dir.c_str(), nullptr));
        web_context_.reset(webkit_web_context_new_with_website_data_manager(data_manager.get()));

        const std::string scheme(k_app_scheme);
        // Registered before run() loads the first page, which already comes from this scheme. The
        // last argument is null because the context must not free the window object it is handed.
        webkit_web_context_register_uri_scheme(web_context_.get(), scheme.c_str(), &GtkMainWindow::on_app_request, this,
                                               nullptr);
        WebKitSecurityManager* security = webkit_web_context_get_security_manager(web_context_.get());
        // WebKit then treats content from this scheme as secure, as it does https.
        webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());

        if (options.automation) {
            webkit_web_context_set_automation_allowed(web_context_.get(), TRUE);
            g_signal_connect(web_context_.get(), "automation-started",
                             G_CALLBACK(&GtkMainWindow::on_automation_started), this);
        }

        // The handler and its signal are both in place before the view exists, so no page can post
        // a message that nobody answers.
        const GOwned<WebKitUserContentManager> content(webkit_user_content_manager_new());
        webkit_user_content_manager_register_script_message_handler_with_reply(content.get(), k_bridge_name, nullptr);
        g_signal_connect(content.get(), "script-message-with-reply-received::talvek",
                         G_CALLBACK(&GtkMainWindow::on_bridge_message), this);

        // These three properties can be set only at construction, hence g_object_new instead of a
        // setter afterwards. The automation flag must be true for the view that on_create_web_view
        // hands to a session.
        view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", web_context_.get(),
                                             "user-content-manager", content.get(), "is-controlled-by-automation",
                                             options.automation ? TRUE : FALSE, nullptr));
        WebKitSettings* settings = webkit_web_view_get_settings(view_);
        webkit_settings_set_enable_developer_extras(settings, FALSE);
        webkit_settings_set_javascript_can_access_clipboard(settings, TRUE);
        g_signal_connect(view_, "decide-policy", G_CALLBACK(&GtkMainWindow::on_decide_policy), this);
        g_signal_connect(view_, "close", G_CALLBACK(&GtkMainWindow::on_view_close), this);
        g_signal_connect(view_, "print", G_CALLBACK(&GtkMainWindow::on_print), this);

        window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
        const std::string title(k_product_name);
        gtk_window_set_title(GTK_WINDOW(window_), title.c_str());
        gtk_window_set_role(GTK_WINDOW(window_), std::string(k_window_label).c_str());
        gtk_window_set_default_size(GTK_WINDOW(window_), k_window_width, k_window_height);
        // GTK reads only the fields named by the flag, here the minimum size; the zeros elsewhere
        // set no limit.
        GdkGeometry hints{};
        hints.min_width = k_window_min_width;
        hints.min_height = k_window_min_height;
        gtk_window_set_geometry_hints(GTK_WINDOW(window_), nullptr, &hints, GDK_HINT_MIN_SIZE);
        // The container takes over the view's floating reference, so view_ is a borrowed pointer
        // that is valid only as long as the window keeps its child.
        gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));
        g_signal_connect(window_, "destroy", G_CALLBACK(&GtkMainWindow::on_destroy), this);
        // A negative descriptor means there is nothing to listen to; raise_watch_ then stays 0,
        // which GLib does not use as a source number.
        if (options.raise_requests_fd >= 0) {
            raise_watch_ = g_unix_fd_add(options.raise_requests_fd, G_IO_IN, &GtkMainWindow::on_raise_requested, this);
        }
    }

    ~GtkMainWindow() override {
        // The watch carries a pointer to this object and its callback asks to be kept, so it would
        // otherwise outlive the object and call into freed memory.
        if (raise_watch_ != 0) g_source_remove(raise_watch_);
    }

    GtkMainWindow(const GtkMainWindow&) = delete;
    GtkMainWindow& operator=(const GtkMainWindow&) = delete;

    // Blocks until on_destroy ends the main loop, so the status is 0 however the window was
    // closed.
    int run() override {
        const std::string start = std::string(k_app_origin) + "/" + std::string(k_start_page);
        webkit_web_view_load_uri(view_, start.c_str());
        gtk_widget_show_all(window_);
        gtk_main();
        return 0;
    }

private:
    static void on_app_request(WebKitURISchemeRequest* request, gpointer user_data) {
        auto* self = static_cast<GtkMainWindow*>(user_data);
        const AssetRequest asked = asset_request_for(webkit_uri_scheme_request_get_uri(request));
        // A refused address and an unknown path both end in the same not-found error, so the
        // request is finished on either branch.
        const EmbeddedFile* file = asked.ok ? find_embedded_file(asked.path) : nullptr;
        if (file == nullptr) {
            const GErrorOwned error(
                g_error_new(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "Fichier introuvable : %s", asked.path.c_str()));
            webkit_uri_scheme_request_finish_error(request, error.get());
            return;
        }
        // The stream reads the embedded bytes in place and has no function to free them. WebKit
        // may read after this callback returns, so the bytes must stay valid beyond it.
        const GOwned<GInputStream> stream(
            g_memory_input_stream_new_from_data(file->data.data(), static_cast<gssize>(file->data.size()), nullptr));
        const GOwned<WebKitURISchemeResponse> response(
            webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(file->data.size())));
        const std::string mime(mime_type_for(file->path));
        webkit_uri_scheme_response_set_content_type(response.get(), mime.c_str());
        webkit_uri_scheme_response_set_status(response.get(), 200, "OK");
        SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
        soup_message_headers_append(headers, "Content-Type", mime.c_str());
        // A policy sent with a document also governs what that document loads, so scripts, styles
        // and images are served without one.
        if (file->path == k_start_page) {
            soup_message_headers_append(headers, "Content-Security-Policy", self->csp_.c_str());
        }
        webkit_uri_scheme_response_set_http_headers(response.get(), headers);  // takes the headers
        webkit_uri_scheme_request_finish_with_response(request, response.get());
    }

    static gboolean on_bridge_message(WebKitUserContentManager* /*manager*/, JSCValue* value,
                                      WebKitScriptMessageReply* reply, gpointer user_data) {
        auto* self = static_cast<GtkMainWindow*>(user_data);
        std::string message;
        // A value that is not a string leaves the message empty. It still goes to the commands, so
        // that the page's promise gets its answer from them.
        if (jsc_value_is_string(value)) {
            message = GText(jsc_value_to_string(value)).get();
        }
        // The reply is kept until the command answers, which for the update commands happens on a
        // worker thread; the answer is always delivered on the main loop.
        // Owned by the answer's journey from here: deliver_reply adopts it again.
        auto owned = std::make_unique<PendingReply>();
        // The value and the reply are only lent for the duration of the signal. Own references
        // keep both usable when the answer comes later.
        owned->context.reset(JSC_CONTEXT(g_object_ref(jsc_value_get_context(value))));
        owned->reply.reset(webkit_script_message_reply_ref(reply));
        PendingReply* pending = owned.release();
        // The callback must run exactly once: deliver_reply frees the pending reply, so a second
        // call would use freed memory and a missing one would leak it and leave the page waiting.
        self->context_.commands.call_message_async(message, [pending](Result<Json> result) {
            pending->result = std::move(result);
            g_main_context_invoke(nullptr, &GtkMainWindow::deliver_reply, pending);
        });
        // TRUE tells WebKit that the reply is taken care of, even if it has not been sent yet.
        return TRUE;
    }

    using OwnedReply = GOwned<WebKitScriptMessageReply, &webkit_script_message_reply_unref>;

    struct PendingReply {
        GOwned<JSCContext> context;
        OwnedReply reply;
        Result<Json> result{Json()};
    };

    static gboolean deliver_reply(gpointer data) {
        const std::unique_ptr<PendingReply> pending(static_cast<PendingReply*>(data));
        if (pending->result.ok()) {
            // Invalid UTF-8 in a result becomes the replacement character. The default handler
            // would throw, and an exception must not cross GLib's C frames.
            const std::string text = pending->result.value().dump(-1, ' ', false, Json::error_handler_t::replace);
            // The page receives JSON text, not an object: {"ok":true} arrives as a string of 11
            // characters that it has to parse.
            const GOwned<JSCValue> answer(jsc_value_new_string(pending->context.get(), text.c_str()));
            webkit_script_message_reply_return_value(pending->reply.get(), answer.get());
        } else {
            // On the page's side this rejects the promise with the message, while a returned value
            // resolves it.
            webkit_script_message_reply_return_error_message(pending->reply.get(),
                                                             pending->result.error().message.c_str());
        }
        // One delivery per reply: the data is freed on return, so the source must not fire again.
        return G_SOURCE_REMOVE;
    }

    static gboolean on_decide_policy(WebKitWebView* /*view*/, WebKitPolicyDecision* decision,
                                     WebKitPolicyDecisionType type, gpointer /*user_data*/) {
        // Response decisions go to WebKit's default. This test must also stay ahead of the cast
        // below, which is valid only for the two navigation types.
        if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION &&
            type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
            return FALSE;
        }
        WebKitNavigationAction* action =
            webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
        const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
        // A new window is refused even for an address that would be allowed in this view. TRUE
        // means the decision was made here; FALSE leaves it to WebKit, which goes ahead.
        if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION || uri == nullptr || !is_allowed_navigation(uri)) {
            webkit_policy_decision_ignore(decision);
            return TRUE;
        }
        return FALSE;
    }

    static void on_automation_started(WebKitWebContext* /*context*/, WebKitAutomationSession* session,
                                      gpointer user_data) {
        const GOwned<WebKitApplicationInfo, &webkit_application_info_unref> info(webkit_application_info_new());
        webkit_application_info_set_name(info.get(), std::string(k_app_identifier).c_str());
        webkit_automation_session_set_application_info(session, info.get());
        // user_data is passed on unchanged, so on_create_web_view receives the same window object.
        g_signal_connect(session, "create-web-view", G_CALLBACK(&GtkMainWindow::on_create_web_view), user_data);
    }

    // Answers with the view already on screen instead of making one, so the WebDriver session
    // drives the real interface.
    static WebKitWebView* on_create_web_view(WebKitAutomationSession* /*session*/, gpointer user_data) {
        return static_cast<GtkMainWindow*>(user_data)->view_;
    }

    // window.print() from the page (or from its hidden print frame) opens the system print dialog.
    static gboolean on_print(WebKitWebView* /*view*/, WebKitPrintOperation* operation, gpointer user_data) {
        webkit_print_operation_run_dialog(operation, GTK_WINDOW(static_cast<GtkMainWindow*>(user_data)->window_));
        // TRUE stops WebKit from opening its own dialog after this one.
        return TRUE;
    }

    // A later launch on the same data folder: show this window instead of a second one.
    static gboolean on_raise_requested(gint fd, GIOCondition /*condition*/, gpointer user_data) {
        (void)drain_raise_requests(fd);
        // The requests are drained first: the watch fires as long as the descriptor is readable,
        // so unread ones would call this again at once.
        gtk_window_present(GTK_WINDOW(static_cast<GtkMainWindow*>(user_data)->window_));
        return G_SOURCE_CONTINUE;
    }

    // Closing from the page takes the same way out as closing the window: destroying it triggers
    // on_destroy, which ends run().
    static void on_view_close(WebKitWebView* /*view*/, gpointer user_data) {
        gtk_widget_destroy(static_cast<GtkMainWindow*>(user_data)->window_);
    }

    static void on_destroy(GtkWidget* /*widget*/, gpointer /*user_data*/) { gtk_main_quit(); }

    AppContext& context_;
    std::string csp_;
    guint raise_watch_{0};
    GOwned<WebKitWebContext> web_context_;
    WebKitWebView* view_{nullptr};
    GtkWidget* window_{nullptr};
};

}  // namespace

// Must succeed before create_main_window. Unlike gtk_init, the checking form returns when no
// display can be opened, so the caller can print its own message. GTK removes the options it
// recognises from argc and argv, hence the references.
bool init_platform(int& argc, char**& argv) {
    return gtk_init_check(&argc, &argv) == TRUE;
}

std::unique_ptr<MainWindow> create_main_window(AppContext& context, const WindowOptions& options) {
    return std::make_unique<GtkMainWindow>(context, options);
}

}  // namespace talvek
