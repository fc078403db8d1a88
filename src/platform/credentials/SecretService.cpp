#include "platform/credentials/SecretService.h"

#include <QByteArray>
#include <QFileInfo>
#include <functional>
#include <libsecret/secret.h>
#include <sodium.h>

namespace joken::credentials::secret_service {
namespace {

// Long enough for the desktop to ask the user to unlock the keyring; a
// Secret Service that hangs beyond it counts as gone.
constexpr guint kOperationTimeoutMs = 120000;
// Long enough for the bus to start the service on first use.
constexpr gint kProbeTimeoutMs = 5000;

const SecretSchema* schema()
{
    static const SecretSchema s = {
        "joken.ConnectPassword",
        SECRET_SCHEMA_NONE,
        {
            { "product", SECRET_SCHEMA_ATTRIBUTE_STRING },
            { "path", SECRET_SCHEMA_ATTRIBUTE_STRING },
            { nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING },
        },
        0,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
    };
    return &s;
}

// The attributes of the one item of a settings file.
GHashTable* attributes(const QByteArray& key)
{
    GHashTable* table = g_hash_table_new_full(g_str_hash, g_str_equal, g_free, g_free);
    g_hash_table_insert(table, g_strdup("product"), g_strdup("joken"));
    g_hash_table_insert(table, g_strdup("path"), g_strdup(key.constData()));
    return table;
}

// A session bus we may use without starting one: the address given in the
// environment, or the per-user bus in the runtime folder. GLib would else try
// to launch a bus of its own.
bool sessionBusKnown()
{
    if (!qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS")) {
        return true;
    }
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    return !runtime.isEmpty() && QFileInfo::exists(runtime + QStringLiteral("/bus"));
}

void onReady(GObject*, GAsyncResult* result, gpointer data)
{
    *static_cast<GAsyncResult**>(data) = G_ASYNC_RESULT(g_object_ref(result));
}

gboolean onTimeout(gpointer cancellable)
{
    g_cancellable_cancel(static_cast<GCancellable*>(cancellable));
    return G_SOURCE_REMOVE;
}

// Runs one asynchronous libsecret call on a private main context and waits
// for it at most kOperationTimeoutMs; then hands its result to finish.
template <typename Result>
Result runBounded(const std::function<void(GCancellable*, GAsyncReadyCallback, gpointer)>& start,
    const std::function<Result(GAsyncResult*)>& finish)
{
    GMainContext* context = g_main_context_new();
    g_main_context_push_thread_default(context);
    GCancellable* cancellable = g_cancellable_new();
    GSource* timer = g_timeout_source_new(kOperationTimeoutMs);
    g_source_set_callback(timer, onTimeout, cancellable, nullptr);
    g_source_attach(timer, context);

    GAsyncResult* result = nullptr;
    start(cancellable, onReady, &result);
    while (!result) {
        g_main_context_iteration(context, TRUE);
    }
    Result value = finish(result);

    g_object_unref(result);
    g_source_destroy(timer);
    g_source_unref(timer);
    // The cached service object belongs to this context: let it go with it.
    secret_service_disconnect();
    while (g_main_context_pending(context)) {
        g_main_context_iteration(context, FALSE);
    }
    g_object_unref(cancellable);
    g_main_context_pop_thread_default(context);
    g_main_context_unref(context);
    return value;
}

} // namespace

bool available()
{
    if (!sessionBusKnown()) {
        return false;
    }
    GError* error = nullptr;
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (!bus) {
        g_clear_error(&error);
        return false;
    }
    // The shared connection must not end the program when the bus goes away.
    g_dbus_connection_set_exit_on_close(bus, FALSE);
    // A service with no default collection would have to ask the user to
    // make one, which a machine without a desktop cannot do.
    GVariant* reply = g_dbus_connection_call_sync(bus, "org.freedesktop.secrets", "/org/freedesktop/secrets",
        "org.freedesktop.Secret.Service", "ReadAlias", g_variant_new("(s)", "default"), G_VARIANT_TYPE("(o)"),
        G_DBUS_CALL_FLAGS_NONE, kProbeTimeoutMs, nullptr, &error);
    bool available = false;
    if (reply) {
        const gchar* path = nullptr;
        g_variant_get(reply, "(&o)", &path);
        available = path && g_strcmp0(path, "/") != 0;
        g_variant_unref(reply);
    }
    g_clear_error(&error);
    g_object_unref(bus);
    return available;
}

StoreAnswer store(const QString& key, const QString& password)
{
    const QByteArray keyUtf8 = key.toUtf8();
    QByteArray secret = password.toUtf8();
    const QByteArray label = QStringLiteral("Joken データベース パスワード (%1)").arg(key).toUtf8();
    GHashTable* attrs = attributes(keyUtf8);
    const StoreAnswer answer = runBounded<StoreAnswer>(
        [&](GCancellable* cancellable, GAsyncReadyCallback ready, gpointer data) {
            secret_password_storev(schema(), attrs, SECRET_COLLECTION_DEFAULT, label.constData(),
                secret.constData(), cancellable, ready, data);
        },
        [](GAsyncResult* result) {
            GError* error = nullptr;
            StoreAnswer stored;
            if (!secret_password_store_finish(result, &error)) {
                if (g_error_matches(error, SECRET_ERROR, SECRET_ERROR_IS_LOCKED)) {
                    stored.kind = StoreAnswer::Kind::Locked;
                } else if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED)) {
                    stored.kind = StoreAnswer::Kind::NoAnswer;
                } else {
                    stored.kind = StoreAnswer::Kind::Refused;
                }
                if (error) {
                    // The D-Bus error name is no help to a user; the message may be.
                    g_dbus_error_strip_remote_error(error);
                    stored.words = QString::fromUtf8(error->message);
                }
            }
            g_clear_error(&error);
            return stored;
        });
    g_hash_table_unref(attrs);
    sodium_memzero(secret.data(), static_cast<std::size_t>(secret.size()));
    return answer;
}

LookupAnswer lookup(const QString& key)
{
    const QByteArray keyUtf8 = key.toUtf8();
    GHashTable* attrs = attributes(keyUtf8);
    LookupAnswer found = runBounded<LookupAnswer>(
        [&](GCancellable* cancellable, GAsyncReadyCallback ready, gpointer data) {
            secret_password_lookupv(schema(), attrs, cancellable, ready, data);
        },
        [](GAsyncResult* result) {
            GError* error = nullptr;
            LookupAnswer answer;
            gchar* secret = secret_password_lookup_finish(result, &error);
            answer.locked = g_error_matches(error, SECRET_ERROR, SECRET_ERROR_IS_LOCKED);
            g_clear_error(&error);
            if (secret) {
                answer.password = QString::fromUtf8(secret);
                secret_password_free(secret); // wipes it
            }
            return answer;
        });
    g_hash_table_unref(attrs);
    return found;
}

bool clear(const QString& key)
{
    const QByteArray keyUtf8 = key.toUtf8();
    GHashTable* attrs = attributes(keyUtf8);
    const bool cleared = runBounded<bool>(
        [&](GCancellable* cancellable, GAsyncReadyCallback ready, gpointer data) {
            secret_password_clearv(schema(), attrs, cancellable, ready, data);
        },
        [](GAsyncResult* result) {
            GError* error = nullptr;
            secret_password_clear_finish(result, &error);
            const bool ok = error == nullptr; // false = nothing was there, which is fine
            g_clear_error(&error);
            return ok;
        });
    g_hash_table_unref(attrs);
    return cleared;
}

} // namespace joken::credentials::secret_service
