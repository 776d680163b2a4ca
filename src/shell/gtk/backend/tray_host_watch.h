// Whether the session's StatusNotifier watcher has a host that shows the items it holds. An
// indicator that a watcher took shows nowhere while the watcher has no host (a watcher started
// by a desktop's daemon on a desktop without its panel, say).
#pragma once

#include <functional>
#include <string>

#include <gio/gio.h>

#include "shell/gtk/gobject_ptr.h"

namespace shell::gtk {

// Main thread only: it is made, answers and is destroyed there.
class TrayHostWatch {
  public:
    // `on_change` runs with the new answer whenever it changes; the first answer is "no".
    explicit TrayHostWatch(std::function<void(bool)> on_change);
    ~TrayHostWatch();
    TrayHostWatch(const TrayHostWatch&) = delete;
    TrayHostWatch& operator=(const TrayHostWatch&) = delete;

    bool host_registered() const { return registered_; }

  private:
    static void on_appeared(GDBusConnection* connection, const gchar* name, const gchar* owner,
                            gpointer self);
    static void on_vanished(GDBusConnection* connection, const gchar* name, gpointer self);
    static void on_watcher_signal(GDBusConnection* connection, const gchar* sender,
                                  const gchar* path, const gchar* interface, const gchar* signal,
                                  GVariant* parameters, gpointer self);
    static void on_answer(GObject* source, GAsyncResult* result, gpointer self);

    // Asks the watcher again; an answer still awaited is dropped.
    void ask();
    // The watcher is gone, or this watch ends: nothing awaited, nothing subscribed.
    void forget();
    void set(bool registered);

    std::function<void(bool)> on_change_;
    guint name_watch_ = 0;
    GObjectPtr<GDBusConnection> connection_;
    std::string owner_;
    guint subscription_ = 0;
    GObjectPtr<GCancellable> pending_;
    bool registered_ = false;
};

}  // namespace shell::gtk
