// Test tool: prints an HTML file to a PDF file through WebKitGTK's own print operation, with no
// dialog, so that tests can read back what this engine puts on paper (page breaks, page numbers).
//
//   print_to_pdf PAGE.html OUT.pdf portrait|landscape
//
// Needs a display (Xvfb in tests). Exits 0 once the PDF is written, 1 on any failure.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <string>

#include "platform/gtk/g_owned.hpp"

using talvek::GOwned;
using talvek::GText;

namespace {

struct Job {
    std::string output_uri;
    bool landscape{false};
    int status{1};
};

void on_finished(WebKitPrintOperation* /*operation*/, gpointer data) {
    auto* job = static_cast<Job*>(data);
    if (job->status == 1) job->status = 0;
    gtk_main_quit();
}

void on_failed(WebKitPrintOperation* /*operation*/, GError* error, gpointer data) {
    std::fprintf(stderr, "print failed: %s\n", error != nullptr ? error->message : "?");
    static_cast<Job*>(data)->status = 2;
}

gboolean print_now(gpointer data) {
    auto* view = static_cast<WebKitWebView*>(data);
    auto* job = static_cast<Job*>(g_object_get_data(G_OBJECT(view), "job"));
    WebKitPrintOperation* operation = webkit_print_operation_new(view);
    const GOwned<GtkPrintSettings> settings(gtk_print_settings_new());
    gtk_print_settings_set_printer(settings.get(), "Print to File");
    gtk_print_settings_set(settings.get(), GTK_PRINT_SETTINGS_OUTPUT_FILE_FORMAT, "pdf");
    gtk_print_settings_set(settings.get(), GTK_PRINT_SETTINGS_OUTPUT_URI, job->output_uri.c_str());
    const GOwned<GtkPageSetup> setup(gtk_page_setup_new());
    const GOwned<GtkPaperSize, &gtk_paper_size_free> a4(gtk_paper_size_new(GTK_PAPER_NAME_A4));
    gtk_page_setup_set_paper_size(setup.get(), a4.get());
    gtk_page_setup_set_orientation(setup.get(),
                                   job->landscape ? GTK_PAGE_ORIENTATION_LANDSCAPE : GTK_PAGE_ORIENTATION_PORTRAIT);
    webkit_print_operation_set_print_settings(operation, settings.get());
    webkit_print_operation_set_page_setup(operation, setup.get());
    g_signal_connect(operation, "finished", G_CALLBACK(on_finished), job);
    g_signal_connect(operation, "failed", G_CALLBACK(on_failed), job);
    webkit_print_operation_print(operation);
    return G_SOURCE_REMOVE;
}

void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer /*data*/) {
    // A moment for fonts and layout to settle after the load.
    if (event == WEBKIT_LOAD_FINISHED) g_timeout_add(300, print_now, view);
}

gboolean give_up(gpointer /*data*/) {
    std::fprintf(stderr, "print timed out\n");
    gtk_main_quit();
    return G_SOURCE_REMOVE;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4 || !gtk_init_check(&argc, &argv)) {
        std::fprintf(stderr, "usage: print_to_pdf PAGE.html OUT.pdf portrait|landscape (needs a display)\n");
        return 1;
    }
    const GText page_uri(g_filename_to_uri(argv[1], nullptr, nullptr));
    const GText output_uri(g_filename_to_uri(argv[2], nullptr, nullptr));
    if (!page_uri || !output_uri) return 1;
    Job job{output_uri.get(), std::string(argv[3]) == "landscape"};

    GtkWidget* window = gtk_offscreen_window_new();
    auto* view = WEBKIT_WEB_VIEW(webkit_web_view_new());
    gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
    gtk_widget_show_all(window);
    g_object_set_data(G_OBJECT(view), "job", &job);
    g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), nullptr);
    g_timeout_add_seconds(40, give_up, nullptr);
    webkit_web_view_load_uri(view, page_uri.get());
    gtk_main();
    return job.status;
}
