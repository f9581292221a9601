/*
 * Keeps secrets as desktop keyring items through libsecret, matched by a service and a username
 * attribute. Reading and clearing first search without unlocking, then ask for an unlock where one
 * is needed, and only then look up or clear by the same attributes; writing unlocks the default
 * collection before it stores. A prompt that is dismissed or left unanswered comes back as a
 * Locked value, not as an error. The single SecretService reference is taken in open, moves with
 * the store and is dropped by the destructor.
 */
#include "platform/secret_store.h"

#include <libsecret/secret.h>

#include <utility>

namespace quarrow {
namespace {

// Static because libsecret gets a pointer to it in each call. With DONT_MATCH_NAME items are
// matched by their attributes alone, whatever schema name they were stored under; the null entry
// ends the attribute list.
const SecretSchema* key_schema() {
  static const SecretSchema schema = {
      "com.quarrow.app.Secret",
      SECRET_SCHEMA_DONT_MATCH_NAME,
      {{"service", SECRET_SCHEMA_ATTRIBUTE_STRING}, {"username", SECRET_SCHEMA_ATTRIBUTE_STRING}, {nullptr, {}}},
      0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
  return &schema;
}

// The attributes of one item; owns its strings.
class Attributes {
 public:
  // The table stores bare pointers into service_ and user_, so both strings must stay in place
  // while the table is in use. Copying the views into strings also gives the terminating NUL that
  // the table's C strings need.
  Attributes(std::string_view service, std::string_view user) : service_(service), user_(user) {
    table_ = g_hash_table_new(g_str_hash, g_str_equal);
    g_hash_table_insert(table_, const_cast<char*>("service"), service_.data());
    g_hash_table_insert(table_, const_cast<char*>("username"), user_.data());
  }
  // Frees the table only: it was made without free functions, and its keys are literals and its
  // values belong to the members.
  ~Attributes() { g_hash_table_unref(table_); }
  GHashTable* get() const { return table_; }

 private:
  std::string service_, user_;
  GHashTable* table_;
};

// Takes ownership of `error` and frees it, so callers must finish inspecting it first. Null is
// allowed and gives "unknown error", as when a store reports failure without setting one.
std::string take_message(GError* error) {
  std::string text = error && error->message ? error->message : "unknown error";
  if (error) g_error_free(error);
  return text;
}

SecretService* as_service(void* p) { return static_cast<SecretService*>(p); }

bool is_locked_error(const GError* error) { return g_error_matches(error, SECRET_ERROR, SECRET_ERROR_IS_LOCKED); }

// Consumes `error` on each path. The lock test comes first because a locked keyring also arrives
// as an error and would otherwise turn into a failure text; an error outweighs a true `done`.
Result<SecretChange> change_outcome(gboolean done, GError* error) {
  if (error && is_locked_error(error)) {
    g_error_free(error);
    return SecretChange::Locked;
  }
  if (!done || error) return fail(take_message(error));
  return SecretChange::Done;
}

// A list of the service's objects, freed with it.
struct ObjectList {
  GList* list = nullptr;
  ObjectList() = default;
  explicit ObjectList(GList* l) : list(l) {}
  // Leaves the source empty, so that the list is freed once when find_items moves it into its
  // Result.
  ObjectList(ObjectList&& other) noexcept : list(std::exchange(other.list, nullptr)) {}
  ObjectList& operator=(ObjectList&&) = delete;
  ~ObjectList() { g_list_free_full(list, g_object_unref); }
  GList* get() const { return list; }
};

// Every matching item, locked or not; searching never unlocks anything.
Result<ObjectList> find_items(SecretService* secrets, std::string_view service, std::string_view user) {
  Attributes attributes(service, user);
  GError* error = nullptr;
  // SECRET_SEARCH_ALL returns all matches instead of the first one. The secrets themselves are not
  // loaded, which is why read does a lookup afterwards.
  GList* items = secret_service_search_sync(secrets, key_schema(), attributes.get(), SECRET_SEARCH_ALL, nullptr, &error);
  // Wrapped before the error check, so that the early return frees the list too.
  ObjectList found(items);
  if (error) return fail(take_message(error));
  return found;
}

// One open item decides: locked then unlocked gives Unlocked, locked alone gives Locked, and an
// empty (null) list gives Absent.
SecretPresence presence_of(GList* items) {
  SecretPresence presence = SecretPresence::Absent;
  for (GList* item = items; item; item = item->next) {
    if (!secret_item_get_locked(SECRET_ITEM(item->data))) return SecretPresence::Unlocked;
    presence = SecretPresence::Locked;
  }
  return presence;
}

struct UnlockWait {
  GAsyncResult* result = nullptr;
};

// Asks the service to unlock `objects` (items or collections): the desktop
// shows its own prompt, which the program never answers itself. True when
// they are unlocked now; false when the prompt was dismissed, could not be
// shown or was not answered within k_unlock_wait_seconds.
Result<bool> unlock(SecretService* secrets, GList* objects) {
  // Turns an asynchronous call into a blocking one on a private context. It must be the thread's
  // default before the unlock starts, since GLib delivers the result to the context that was
  // default then; iterating it runs none of the main loop's other work.
  GMainContext* context = g_main_context_new();
  g_main_context_push_thread_default(context);
  GCancellable* cancellable = g_cancellable_new();
  UnlockWait wait;
  secret_service_unlock(
      secrets, objects, cancellable,
      [](GObject*, GAsyncResult* result, gpointer data) {
        // The extra reference keeps the result alive after the callback returns, because the
        // finish call comes later; it is dropped below.
        static_cast<UnlockWait*>(data)->result = G_ASYNC_RESULT(g_object_ref(result));
      },
      &wait);
  GSource* timer = g_timeout_source_new_seconds(k_unlock_wait_seconds);
  g_source_set_callback(
      timer,
      [](gpointer data) -> gboolean {
        g_cancellable_cancel(G_CANCELLABLE(data));
        return G_SOURCE_REMOVE;
      },
      cancellable, nullptr);
  // Has to be attached to the private context, the only one iterated here; elsewhere the timeout
  // might not fire during the wait.
  g_source_attach(timer, context);
  // A cancelled unlock dismisses its prompt and still ends with a result.
  while (!wait.result) g_main_context_iteration(context, TRUE);
  g_source_destroy(timer);
  g_source_unref(timer);
  GList* unlocked = nullptr;
  GError* error = nullptr;
  // Only the count matters, so the returned list is freed at once. One object is enough for true:
  // three asked for and one unlocked gives a count of 1.
  gint count = secret_service_unlock_finish(secrets, wait.result, &unlocked, &error);
  g_list_free_full(unlocked, g_object_unref);
  g_object_unref(wait.result);
  g_object_unref(cancellable);
  g_main_context_pop_thread_default(context);
  g_main_context_unref(context);
  // Cancellation by the timer and a keyring that stays locked are ordinary outcomes and lead to
  // the false answer; other errors become a failure.
  if (error && !g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED) && !is_locked_error(error)) {
    return fail(take_message(error));
  }
  if (error) g_error_free(error);
  return count > 0;
}

// Unlocks the default collection when it is locked. True when items can be
// stored into it (also when there is none yet: storing creates it).
Result<bool> unlock_default_collection(SecretService* secrets) {
  GError* error = nullptr;
  SecretCollection* collection =
      secret_collection_for_alias_sync(secrets, SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, nullptr, &error);
  if (error) {
    if (collection) g_object_unref(collection);
    return fail(take_message(error));
  }
  if (!collection) return true;
  bool open = !secret_collection_get_locked(collection);
  Result<bool> result = open;
  if (!open) {
    // A one-node list on the stack that borrows `collection`. unlock frees neither the node nor
    // the object, so the reference is dropped once, after the call.
    GList one = {collection, nullptr, nullptr};
    result = unlock(secrets, &one);
  }
  g_object_unref(collection);
  return result;
}

}  // namespace

Result<SecretStore> SecretStore::open() {
  GError* error = nullptr;
  SecretService* service = secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, nullptr, &error);
  if (!service) return fail(take_message(error));
  if (error) g_error_free(error);
  return SecretStore(service);
}

SecretStore::~SecretStore() {
  // Null after a move, when the reference belongs to the new store.
  if (service_) g_object_unref(as_service(service_));
}

SecretStore::SecretStore(SecretStore&& other) noexcept : service_(std::exchange(other.service_, nullptr)) {}

Result<SecretPresence> SecretStore::presence(std::string_view service, std::string_view user) const {
  auto items = find_items(as_service(service_), service, user);
  if (!items) return fail(items.error());
  return presence_of(items->get());
}

Result<SecretRead> SecretStore::read(std::string_view service, std::string_view user) const {
  SecretService* secrets = as_service(service_);
  auto items = find_items(secrets, service, user);
  if (!items) return fail(items.error());
  SecretPresence presence = presence_of(items->get());
  // No match is a success with an empty value, which callers tell from an empty secret by
  // `presence`.
  if (presence == SecretPresence::Absent) return SecretRead{};
  // Reached only when no match is open, so a readable item never causes a prompt.
  if (presence == SecretPresence::Locked) {
    auto unlocked = unlock(secrets, items->get());
    if (!unlocked) return fail(unlocked.error());
    if (!*unlocked) return SecretRead{SecretPresence::Locked, {}};
  }
  Attributes attributes(service, user);
  GError* error = nullptr;
  SecretValue* value = secret_service_lookup_sync(secrets, key_schema(), attributes.get(), nullptr, &error);
  // The keyring can be locked again between the unlock and this lookup; that is reported as
  // Locked, like a dismissed prompt.
  if (error) {
    if (value) secret_value_unref(value);
    // Must be read before take_message frees the error.
    bool locked = is_locked_error(error);
    std::string message = take_message(error);
    if (locked) return SecretRead{SecretPresence::Locked, {}};
    return fail(message);
  }
  // Gone between the search and the lookup.
  if (!value) return SecretRead{};
  gsize length = 0;
  const gchar* bytes = secret_value_get(value, &length);
  // Copied before the unref, because the bytes belong to `value`. The explicit length keeps NUL
  // bytes inside the secret.
  SecretRead read{SecretPresence::Unlocked, std::string(bytes ? bytes : "", bytes ? length : 0)};
  secret_value_unref(value);
  return read;
}

Result<SecretChange> SecretStore::write(std::string_view service, std::string_view user, std::string_view label,
                                        std::string_view secret) const {
  SecretService* secrets = as_service(service_);
  auto ready = unlock_default_collection(secrets);
  if (!ready) return fail(ready.error());
  if (!*ready) return SecretChange::Locked;
  Attributes attributes(service, user);
  // The view need not end in NUL, but libsecret expects a C string.
  std::string label_text(label);
  SecretValue* value = secret_value_new(secret.data(), static_cast<gssize>(secret.size()), "text/plain");
  GError* error = nullptr;
  gboolean stored = secret_service_store_sync(secrets, key_schema(), attributes.get(), SECRET_COLLECTION_DEFAULT,
                                              label_text.c_str(), value, nullptr, &error);
  secret_value_unref(value);
  return change_outcome(stored, error);
}

Result<SecretChange> SecretStore::clear(std::string_view service, std::string_view user) const {
  SecretService* secrets = as_service(service_);
  auto items = find_items(secrets, service, user);
  if (!items) return fail(items.error());
  // Nothing to remove counts as done, without a prompt.
  if (presence_of(items->get()) == SecretPresence::Absent) return SecretChange::Done;
  // Asks for the whole list even if presence_of said Unlocked, since that tells of one open item
  // and others may still be locked.
  auto unlocked = unlock(secrets, items->get());
  if (!unlocked) return fail(unlocked.error());
  if (!*unlocked) return SecretChange::Locked;
  Attributes attributes(service, user);
  GError* error = nullptr;
  // The returned flag is false when nothing was removed, for example because the item vanished
  // meanwhile. That is no failure here, so only `error` decides.
  secret_service_clear_sync(secrets, key_schema(), attributes.get(), nullptr, &error);
  return change_outcome(true, error);
}

}  // namespace quarrow
