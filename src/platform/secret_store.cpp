#include "platform/secret_store.h"

#include <libsecret/secret.h>

#include <utility>

namespace quarrow {
namespace {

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
  Attributes(std::string_view service, std::string_view user) : service_(service), user_(user) {
    table_ = g_hash_table_new(g_str_hash, g_str_equal);
    g_hash_table_insert(table_, const_cast<char*>("service"), service_.data());
    g_hash_table_insert(table_, const_cast<char*>("username"), user_.data());
  }
  ~Attributes() { g_hash_table_unref(table_); }
  GHashTable* get() const { return table_; }

 private:
  std::string service_, user_;
  GHashTable* table_;
};

std::string take_message(GError* error) {
  std::string text = error && error->message ? error->message : "unknown error";
  if (error) g_error_free(error);
  return text;
}

SecretService* as_service(void* p) { return static_cast<SecretService*>(p); }

}  // namespace

Result<SecretStore> SecretStore::open() {
  GError* error = nullptr;
  SecretService* service = secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, nullptr, &error);
  if (!service) return fail(take_message(error));
  if (error) g_error_free(error);
  return SecretStore(service);
}

SecretStore::~SecretStore() {
  if (service_) g_object_unref(as_service(service_));
}

SecretStore::SecretStore(SecretStore&& other) noexcept : service_(std::exchange(other.service_, nullptr)) {}

Result<SecretPresence> SecretStore::presence(std::string_view service, std::string_view user) const {
  Attributes attributes(service, user);
  GError* error = nullptr;
  // Without SECRET_SEARCH_UNLOCK the search reports locked items as they are.
  GList* items = secret_service_search_sync(as_service(service_), key_schema(), attributes.get(), SECRET_SEARCH_ALL,
                                            nullptr, &error);
  if (error) {
    g_list_free_full(items, g_object_unref);
    return fail(take_message(error));
  }
  SecretPresence presence = SecretPresence::Absent;
  for (GList* item = items; item; item = item->next) {
    if (!secret_item_get_locked(SECRET_ITEM(item->data))) presence = SecretPresence::Unlocked;
    else if (presence == SecretPresence::Absent) presence = SecretPresence::Locked;
  }
  g_list_free_full(items, g_object_unref);
  return presence;
}

Result<std::optional<std::string>> SecretStore::read(std::string_view service, std::string_view user) const {
  Attributes attributes(service, user);
  GError* error = nullptr;
  SecretValue* value = secret_service_lookup_sync(as_service(service_), key_schema(), attributes.get(), nullptr, &error);
  if (error) {
    if (value) secret_value_unref(value);
    return fail(take_message(error));
  }
  if (!value) return std::optional<std::string>();
  gsize length = 0;
  const gchar* bytes = secret_value_get(value, &length);
  std::string secret(bytes ? bytes : "", bytes ? length : 0);
  secret_value_unref(value);
  return std::optional<std::string>(std::move(secret));
}

Result<void> SecretStore::write(std::string_view service, std::string_view user, std::string_view label,
                                std::string_view secret) const {
  Attributes attributes(service, user);
  std::string label_text(label);
  SecretValue* value = secret_value_new(secret.data(), static_cast<gssize>(secret.size()), "text/plain");
  GError* error = nullptr;
  gboolean stored = secret_service_store_sync(as_service(service_), key_schema(), attributes.get(),
                                              SECRET_COLLECTION_DEFAULT, label_text.c_str(), value, nullptr, &error);
  secret_value_unref(value);
  if (!stored || error) return fail(take_message(error));
  return ok();
}

Result<void> SecretStore::clear(std::string_view service, std::string_view user) const {
  Attributes attributes(service, user);
  GError* error = nullptr;
  secret_service_clear_sync(as_service(service_), key_schema(), attributes.get(), nullptr, &error);
  if (error) return fail(take_message(error));
  return ok();
}

}  // namespace quarrow
