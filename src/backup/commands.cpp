// Commands of this module, registered with the dispatcher: thin adapters from
// the page's arguments to the backup folder, snapshot, archive and restore functions.
#include "backup/archive_writer.h"
#include "backup/backup_folder.h"
#include "backup/restore.h"
#include "backup/snapshots.h"
#include "platform/folders.h"
#include "platform/fs.h"
#include "shell/command_table.h"

namespace quarrow {
namespace {

using backup::fs::path;

// The version written into archive manifests; the same as the project version in CMakeLists.txt.
constexpr std::string_view k_app_version = "0.4.0";

using OptionalText = std::optional<std::string>;

// Records are built in their member order; the reply keeps it as far as the reply's JSON type does.
CommandReply reply_ordered(const OrderedJson& value) { return CommandReply::of(Json(value)); }

template <class T, class Make>
CommandReply reply_with(Result<T> result, Make make) {
  if (!result) return CommandReply::failure(std::move(result.error()));
  return make(*result);
}

std::optional<CommandReply> backup_location(AppContext&, const CommandBody& body) {
  auto dir = Args(body, "backup_location").optional_path("dir");
  if (!dir) return CommandReply::failure(dir.error());
  return reply_with(backup::backup_location(*dir), [](const backup::BackupLocation& l) { return reply_ordered(backup::to_json(l)); });
}

std::optional<CommandReply> backup_check_dir(AppContext&, const CommandBody& body) {
  auto dir = Args(body, "backup_check_dir").required_path("path");
  if (!dir) return CommandReply::failure(dir.error());
  return reply_from(backup::check_backup_dir(*dir));
}

std::optional<CommandReply> backup_onedrive_dir(AppContext&, const CommandBody&) {
  auto dir = backup::onedrive_dir();
  return CommandReply::of(dir ? Json(*dir) : Json(nullptr));
}

std::optional<CommandReply> backup_list_auto(AppContext&, const CommandBody& body) {
  auto dir = Args(body, "backup_list_auto").optional_path("dir");
  if (!dir) return CommandReply::failure(dir.error());
  return reply_with(backup::list_auto_backups(*dir), [](const std::vector<backup::BackupEntry>& entries) {
    OrderedJson list = OrderedJson::array();
    for (const auto& entry : entries) list.push_back(backup::to_json(entry));
    return reply_ordered(list);
  });
}

std::optional<CommandReply> backup_prune_auto(AppContext&, const CommandBody& body) {
  auto dir = Args(body, "backup_prune_auto").optional_path("dir");
  if (!dir) return CommandReply::failure(dir.error());
  return reply_from(backup::prune_auto_backups(*dir));
}

std::optional<CommandReply> backup_snapshot_path(AppContext&, const CommandBody& body) {
  Args args(body, "backup_snapshot_path");
  auto name = args.required<std::string>("name");
  if (!name) return CommandReply::failure(name.error());
  auto dir = args.optional_path("dir");
  if (!dir) return CommandReply::failure(dir.error());
  return reply_with(backup::snapshot_path(*name, *dir), [](const path& p) { return CommandReply::of(path_text(p)); });
}

std::optional<CommandReply> backup_snapshot_commit(AppContext&, const CommandBody& body) {
  auto temp = Args(body, "backup_snapshot_commit").required_path("path");
  if (!temp) return CommandReply::failure(temp.error());
  return reply_with(backup::commit_snapshot(*temp), [](const path& p) { return CommandReply::of(path_text(p)); });
}

std::optional<CommandReply> backup_snapshot_discard(AppContext&, const CommandBody& body) {
  auto temp = Args(body, "backup_snapshot_discard").required_path("path");
  if (!temp) return CommandReply::failure(temp.error());
  return reply_from(backup::discard_snapshot(*temp));
}

std::optional<CommandReply> backup_clear_unfinished(AppContext&, const CommandBody& body) {
  auto dir = Args(body, "backup_clear_unfinished").optional_path("dir");
  if (!dir) return CommandReply::failure(dir.error());
  return reply_from(backup::remove_unfinished_snapshots(*dir));
}

std::optional<CommandReply> backup_sync_recordings(AppContext&, const CommandBody& body) {
  auto dir = Args(body, "backup_sync_recordings").optional_path("dir");
  if (!dir) return CommandReply::failure(dir.error());
  return reply_from(backup::sync_recordings(*dir));
}

std::optional<CommandReply> backup_write_zip(AppContext&, const CommandBody& body) {
  Args args(body, "backup_write_zip");
  auto snapshot = args.required_path("snapshot");
  if (!snapshot) return CommandReply::failure(snapshot.error());
  auto dest = args.required_path("dest");
  if (!dest) return CommandReply::failure(dest.error());
  auto dir = args.optional_path("dir");
  if (!dir) return CommandReply::failure(dir.error());
  if (auto checked = backup::check_archive_snapshot(*snapshot, *dir); !checked)
    return CommandReply::failure(checked.error());
  auto data = app_data_dir();
  if (!data) return CommandReply::failure(data.error());
  if (auto placed = backup::check_archive_dest(*dest, *data); !placed) return CommandReply::failure(placed.error());
  return reply_with(backup::write_backup_zip(*snapshot, *dest, *data / k_audio_folder, k_app_version),
                    [](const backup::BackupEntry& entry) { return reply_ordered(backup::to_json(entry)); });
}

// One process's restore steps, shared by its three commands.
backup::RestoreSteps& restore_steps() {
  static backup::RestoreSteps steps;
  return steps;
}

std::optional<CommandReply> restore_prepare(AppContext&, const CommandBody& body) {
  auto source = Args(body, "restore_prepare").required_path("source");
  if (!source) return CommandReply::failure(source.error());
  auto data = app_data_dir();
  if (!data) return CommandReply::failure(data.error());
  return reply_with(restore_steps().prepare(*data, *source), [](const path& p) { return CommandReply::of(path_text(p)); });
}

// Answers nothing on success: the process is restarting.
std::optional<CommandReply> restore_commit(AppContext& ctx, const CommandBody&) {
  auto data = app_data_dir();
  if (!data) return CommandReply::failure(data.error());
  auto committed = restore_steps().commit(*data, [&ctx] { return ctx.host.restart(); });
  if (!committed) return CommandReply::failure(committed.error());
  return std::nullopt;
}

std::optional<CommandReply> restore_cancel(AppContext&, const CommandBody&) {
  auto data = app_data_dir();
  if (!data) return CommandReply::failure(data.error());
  return reply_from(restore_steps().cancel(*data));
}

}  // namespace

void register_backup_commands(CommandTable& table) {
  // Everything that probes, lists, copies, moves or removes files runs off the
  // main thread: a slow or network folder must not hold the window.
  // restore_commit stays on the main thread, where the restart has to happen.
  // A prepare reads a file from outside (a slow disk, an archive of a million
  // entries whose directory the zip library reads in one go): the exit does
  // not wait for it beyond its grace time, and the next start removes what
  // it staged.
  table.add("backup_location", CommandKind::Async, backup_location);
  table.add("backup_check_dir", CommandKind::Async, backup_check_dir);
  table.add("backup_onedrive_dir", CommandKind::Sync, backup_onedrive_dir);
  table.add("backup_list_auto", CommandKind::Async, backup_list_auto);
  table.add("backup_prune_auto", CommandKind::Async, backup_prune_auto);
  table.add("backup_snapshot_path", CommandKind::Async, backup_snapshot_path);
  table.add("backup_snapshot_commit", CommandKind::Async, backup_snapshot_commit);
  table.add("backup_snapshot_discard", CommandKind::Async, backup_snapshot_discard);
  table.add("backup_clear_unfinished", CommandKind::Async, backup_clear_unfinished);
  table.add("backup_sync_recordings", CommandKind::Async, backup_sync_recordings);
  table.add("backup_write_zip", CommandKind::Async, backup_write_zip);
  table.add("restore_prepare", CommandKind::AsyncOutside, restore_prepare);
  table.add("restore_commit", CommandKind::Sync, restore_commit);
  table.add("restore_cancel", CommandKind::Async, restore_cancel);
}

}  // namespace quarrow
