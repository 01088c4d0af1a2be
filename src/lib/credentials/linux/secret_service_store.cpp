#include "src/lib/credentials/linux/secret_service_store.hpp"

#include <libsecret/secret.h>

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

namespace host {
namespace {

// Any failure other than a missing credential or an unreachable service.
constexpr std::uint32_t error_gen_failure = 31;

constexpr const char* target_name_attribute = "target_name";
constexpr const char* user_name_attribute = "user_name";
constexpr const char* target_alias_attribute = "target_alias";
constexpr const char* blob_content_type = "application/octet-stream";

constexpr SecretSchema schema_named(SecretSchemaFlags flags) {
  return {
      .name = "com.tessaloom-desktop.app.Credential",
      .flags = flags,
      .attributes = {{target_name_attribute, SECRET_SCHEMA_ATTRIBUTE_STRING},
                     {user_name_attribute, SECRET_SCHEMA_ATTRIBUTE_STRING},
                     {target_alias_attribute, SECRET_SCHEMA_ATTRIBUTE_STRING},
                     {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
      .reserved = 0,
      .reserved1 = nullptr,
      .reserved2 = nullptr,
      .reserved3 = nullptr,
      .reserved4 = nullptr,
      .reserved5 = nullptr,
      .reserved6 = nullptr,
      .reserved7 = nullptr,
  };
}

// Items are written under the schema's name. They are looked up by target
// name alone: a locked collection matches no item on the schema's name, and a
// locked item must be told apart from a missing one.
const SecretSchema credential_schema = schema_named(SECRET_SCHEMA_NONE);
const SecretSchema lookup_schema = schema_named(SECRET_SCHEMA_DONT_MATCH_NAME);

struct GErrorFree {
  void operator()(GError* error) const { g_error_free(error); }
};
struct GObjectUnref {
  void operator()(gpointer object) const { g_object_unref(object); }
};
struct HashTableUnref {
  void operator()(GHashTable* table) const { g_hash_table_unref(table); }
};
struct SecretValueUnref {
  void operator()(SecretValue* value) const { secret_value_unref(value); }
};
struct ItemListFree {
  void operator()(GList* items) const { g_list_free_full(items, g_object_unref); }
};

using ErrorPtr = std::unique_ptr<GError, GErrorFree>;
using ServicePtr = std::unique_ptr<SecretService, GObjectUnref>;
using AttributesPtr = std::unique_ptr<GHashTable, HashTableUnref>;
using ValuePtr = std::unique_ptr<SecretValue, SecretValueUnref>;
using ItemListPtr = std::unique_ptr<GList, ItemListFree>;

PlatformError platform_error(std::uint32_t code, const char* text) { return {code, text}; }

// A failure on the way to the service (the bus, the connection, a locked
// collection) means the store cannot be reached; anything else is a failure
// of the store itself.
PlatformError platform_error(const GError& error) {
  const bool unreachable = error.domain == G_DBUS_ERROR || error.domain == G_IO_ERROR ||
                           (error.domain == SECRET_ERROR && error.code == SECRET_ERROR_IS_LOCKED);
  return {unreachable ? error_no_such_logon_session : error_gen_failure, error.message};
}

std::expected<ServicePtr, PlatformError> connect() {
  GError* raw_error = nullptr;
  ServicePtr service(secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, nullptr, &raw_error));
  if (raw_error != nullptr) {
    const ErrorPtr error(raw_error);
    return std::unexpected(PlatformError{error_no_such_logon_session, error->message});
  }
  return service;
}

// The strings must outlive the table, which only points to them.
AttributesPtr attributes(std::initializer_list<std::pair<const char*, const std::string*>> members) {
  AttributesPtr table(g_hash_table_new(g_str_hash, g_str_equal));
  for (const auto& [name, value] : members) {
    g_hash_table_insert(table.get(), const_cast<char*>(name), const_cast<char*>(value->c_str()));
  }
  return table;
}

std::string attribute(GHashTable* attributes, const char* name) {
  const auto* value = static_cast<const char*>(g_hash_table_lookup(attributes, name));
  return value == nullptr ? std::string() : std::string(value);
}

// The items of a target name, unlocked when the service can unlock them:
// at least one, or the failure to report.
std::expected<ItemListPtr, PlatformError> find_items(SecretService* service, std::string_view target_name,
                                                     SecretSearchFlags flags) {
  const std::string target(target_name);
  const auto query = attributes({{target_name_attribute, &target}});
  GError* raw_error = nullptr;
  ItemListPtr items(secret_service_search_sync(service, &lookup_schema, query.get(),
                                               static_cast<SecretSearchFlags>(flags | SECRET_SEARCH_UNLOCK),
                                               nullptr, &raw_error));
  if (raw_error != nullptr) {
    const ErrorPtr error(raw_error);
    return std::unexpected(platform_error(*error));
  }
  if (!items) return std::unexpected(platform_error(error_not_found, "No matching credential"));
  for (GList* node = items.get(); node != nullptr; node = node->next) {
    if (secret_item_get_locked(static_cast<SecretItem*>(node->data))) {
      return std::unexpected(platform_error(error_no_such_logon_session, "The collection is locked"));
    }
  }
  return items;
}

}  // namespace

std::expected<GenericCredential, PlatformError> SecretServiceCredentialStore::read(
    std::string_view target_name) {
  auto service = connect();
  if (!service) return std::unexpected(service.error());
  auto items = find_items(service->get(), target_name, SECRET_SEARCH_LOAD_SECRETS);
  if (!items) return std::unexpected(items.error());

  auto* item = static_cast<SecretItem*>(items->get()->data);
  const ValuePtr value(secret_item_get_secret(item));
  if (!value) return std::unexpected(platform_error(error_gen_failure, "The secret was not loaded"));

  const AttributesPtr stored(secret_item_get_attributes(item));
  const std::unique_ptr<gchar, decltype(&g_free)> label(secret_item_get_label(item), &g_free);
  GenericCredential credential{
      .target_name = std::string(target_name),
      .user_name = attribute(stored.get(), user_name_attribute),
      .comment = label ? std::string(label.get()) : std::string(),
      .target_alias = attribute(stored.get(), target_alias_attribute),
      .blob = {},
  };
  gsize size = 0;
  const auto* secret = reinterpret_cast<const std::uint8_t*>(secret_value_get(value.get(), &size));
  credential.blob.assign(secret, secret + size);
  return credential;
}

std::expected<void, PlatformError> SecretServiceCredentialStore::write(const GenericCredential& credential) {
  auto service = connect();
  if (!service) return std::unexpected(service.error());
  const auto stored = attributes({{target_name_attribute, &credential.target_name},
                                  {user_name_attribute, &credential.user_name},
                                  {target_alias_attribute, &credential.target_alias}});
  // libsecret copies the value into its own secure memory, wiped when released.
  const auto* blob = credential.blob.empty() ? reinterpret_cast<const std::uint8_t*>("")
                                             : credential.blob.data();
  const ValuePtr value(secret_value_new(reinterpret_cast<const gchar*>(blob),
                                        static_cast<gssize>(credential.blob.size()), blob_content_type));

  GError* raw_error = nullptr;
  // Replaces the item with the same attributes. The host derives the user name
  // and the alias from the target name, so it keeps one item per target name.
  secret_service_store_sync(service->get(), &credential_schema, stored.get(), SECRET_COLLECTION_DEFAULT,
                            credential.comment.c_str(), value.get(), nullptr, &raw_error);
  if (raw_error != nullptr) {
    const ErrorPtr error(raw_error);
    return std::unexpected(platform_error(*error));
  }
  return {};
}

std::expected<void, PlatformError> SecretServiceCredentialStore::remove(std::string_view target_name) {
  auto service = connect();
  if (!service) return std::unexpected(service.error());
  auto items = find_items(service->get(), target_name, SECRET_SEARCH_ALL);
  if (!items) return std::unexpected(items.error());

  for (GList* node = items->get(); node != nullptr; node = node->next) {
    GError* raw_error = nullptr;
    secret_item_delete_sync(static_cast<SecretItem*>(node->data), nullptr, &raw_error);
    if (raw_error != nullptr) {
      const ErrorPtr error(raw_error);
      return std::unexpected(platform_error(*error));
    }
  }
  return {};
}

}  // namespace host
