// What a selection means (designated version, effective enablement, option
// values, resource paths, constraints) and the edits that change it.
#include <set>
#include <system_error>

#include "mods/mod_packages.h"

namespace TessarinV4 {

namespace fs = std::filesystem;

namespace {

bool fail(std::string* error, std::string message) {
  if (error) *error = std::move(message);
  return false;
}

const ModSelection& selection_or_default(const std::map<std::string, ModSelection>& selections,
                                         const std::string& package_id) {
  static const ModSelection kNone;
  const auto it = selections.find(package_id);
  return it == selections.end() ? kNone : it->second;
}

}  // namespace

// ---- queries ------------------------------------------------------------------

const ModPackage* find_selected(const ModCatalog& catalog, const std::string& package_id,
                                const ModSelection& selection) {
  const auto it = catalog.find(package_id);
  if (it == catalog.end() || it->second.empty()) return nullptr;
  const auto& versions = it->second;
  if (!selection.version.empty()) {
    const auto v = versions.find(selection.version);
    return v == versions.end() ? nullptr : &v->second;
  }
  // Among versions of equal precedence the first in byte order stays.
  const ModPackage* best = nullptr;
  for (const auto& [version, package] : versions)
    if (!best || compare_semver(version, best->version) > 0) best = &package;
  return best;
}

bool is_legacy_package(const ModPackage& package) {
  return package.feature.size() == 1 && package.feature[0].legacy;
}

bool is_feature_enabled(const ModPackage&, const ModSelection& selection, const ModFeature& feature) {
  if (feature.legacy) return selection.enabled;
  const auto it = selection.features.find(feature.id);
  if (it != selection.features.end() && it->second.enabled_set) return it->second.enabled;
  return feature.default_enabled;
}

bool has_enabled_feature(const ModPackage& package, const ModSelection& selection) {
  for (const ModFeature& f : package.feature)
    if (is_feature_enabled(package, selection, f)) return true;
  return false;
}

std::string effective_option_value(const ModPackage& package, const ModSelection& selection,
                                   const std::string& feature_id, const std::string& option_id) {
  if (const ModFeature* f = find_feature(package, feature_id)) {
    if (f->legacy) {
      const auto v = selection.values.find(option_id);
      if (v != selection.values.end()) return v->second;
    } else {
      const auto fs_it = selection.features.find(feature_id);
      if (fs_it != selection.features.end()) {
        const auto v = fs_it->second.values.find(option_id);
        if (v != fs_it->second.values.end()) return v->second;
      }
    }
  }
  const ModOption* o = find_option(package, feature_id, option_id);
  return o ? o->default_value : std::string();
}

fs::path effective_resource_path(const ModPackage& package, const ModSelection& selection,
                                 const std::string& feature_id, const std::string& resource_id) {
  const ModFeature* f = find_feature(package, feature_id);
  if (!f || f->legacy) return {};
  const auto it = selection.features.find(feature_id);
  if (it == selection.features.end()) return {};
  const auto r = it->second.resources.find(resource_id);
  return r == it->second.resources.end() ? fs::path() : fs::path(r->second);
}

bool conditions_match(const ModPackage& package, const ModSelection& selection, const std::string& feature_id,
                      const ModConditionMap& conditions) {
  for (const auto& [option_id, value] : conditions)
    if (effective_option_value(package, selection, feature_id, option_id) != value) return false;
  return true;
}

bool runtime_constraint_satisfied(const ModPackage& package, const ModSelection& selection,
                                  const ModConstraint& constraint, std::string* reason) {
  const ModFeature* owner = find_feature(package, constraint.feature);
  if (!owner || !is_feature_enabled(package, selection, *owner)) return true;
  switch (constraint.kind) {
    case ModConstraintKind::ordered_integer:
      return constraint_satisfied(
          package, constraint,
          [&](const std::string& option_id) {
            return effective_option_value(package, selection, constraint.feature, option_id);
          },
          reason);
    case ModConstraintKind::requires_feature: {
      const std::string& r = constraint.requires_feature;
      const ModFeature* required = find_feature(package, r);
      const std::string display = required && !required->name.empty() ? required->name : r;
      if (!required || !is_feature_enabled(package, selection, *required))
        return fail(reason, "requires " + display + " to be enabled");
      if (constraint.requires_option.empty()) return true;
      if (effective_option_value(package, selection, r, constraint.requires_option) == constraint.requires_value)
        return true;
      const ModOption* o = find_option(package, r, constraint.requires_option);
      const std::string label = o && !o->label.empty() ? o->label : constraint.requires_option;
      return fail(reason, "requires " + display + " " + label + " = " + constraint.requires_value);
    }
  }
  return fail(reason, "unsupported constraint kind");
}

bool package_constraints_satisfied(const ModPackage& package, const ModSelection& selection,
                                   std::string* failed_feature, std::string* reason) {
  for (const ModConstraint& c : package.constraint) {
    std::string why;
    if (!runtime_constraint_satisfied(package, selection, c, &why)) {
      *failed_feature = c.feature;
      *reason = why;
      return false;
    }
  }
  return true;
}

const ModPackage* ModPackageManager::selected_package(const std::string& package_id) const {
  return find_selected(catalog, package_id, selection_or_default(selections, package_id));
}

const ModFeature* ModPackageManager::selected_feature(const std::string& package_id,
                                                      const std::string& feature_id) const {
  const ModPackage* p = selected_package(package_id);
  return p ? find_feature(*p, feature_id) : nullptr;
}

bool ModPackageManager::feature_enabled(const std::string& package_id, const std::string& feature_id) const {
  const ModPackage* p = selected_package(package_id);
  const ModFeature* f = p ? find_feature(*p, feature_id) : nullptr;
  return f && is_feature_enabled(*p, selection_or_default(selections, package_id), *f);
}

std::string ModPackageManager::feature_option_value(const std::string& package_id, const std::string& feature_id,
                                                    const std::string& option_id) const {
  const ModPackage* p = selected_package(package_id);
  return p ? effective_option_value(*p, selection_or_default(selections, package_id), feature_id, option_id)
           : std::string();
}

fs::path ModPackageManager::feature_resource_path(const std::string& package_id, const std::string& feature_id,
                                                  const std::string& resource_id) const {
  const ModPackage* p = selected_package(package_id);
  return p ? effective_resource_path(*p, selection_or_default(selections, package_id), feature_id, resource_id)
           : fs::path();
}

// ---- editing ------------------------------------------------------------------

namespace {

// Enables, depth first in constraint order, every feature that `feature_id`
// requires (with the required option values); the set breaks cycles.
bool apply_feature_requirements(const ModPackage& package, ModSelection& selection, const std::string& feature_id,
                                std::set<std::string>& in_progress, std::string* reason) {
  if (!in_progress.insert(feature_id).second) return true;
  for (const ModConstraint& c : package.constraint) {
    if (c.kind != ModConstraintKind::requires_feature || c.feature != feature_id) continue;
    const ModFeature* required = find_feature(package, c.requires_feature);
    if (!required || required->legacy) {
      in_progress.erase(feature_id);
      return fail(reason, feature_id + ": has an invalid feature requirement");
    }
    ModFeatureSelection& entry = selection.features[c.requires_feature];
    entry.enabled = true;
    entry.enabled_set = true;
    if (!c.requires_option.empty()) entry.values[c.requires_option] = c.requires_value;
    if (!apply_feature_requirements(package, selection, c.requires_feature, in_progress, reason)) {
      in_progress.erase(feature_id);
      return false;
    }
  }
  in_progress.erase(feature_id);
  return true;
}

// Switches off every enabled feature whose requirement no longer holds, until
// nothing changes (each further pass switches off at least one more).
void cascade_unsatisfied_feature_requirements(const ModPackage& package, ModSelection& selection) {
  if (package.constraint.empty()) return;
  bool changed = true;
  while (changed) {
    changed = false;
    for (const ModConstraint& c : package.constraint) {
      if (c.kind != ModConstraintKind::requires_feature) continue;
      const ModFeature* owner = find_feature(package, c.feature);
      if (!owner || owner->legacy || !is_feature_enabled(package, selection, *owner)) continue;
      if (runtime_constraint_satisfied(package, selection, c, nullptr)) continue;
      ModFeatureSelection& entry = selection.features[c.feature];
      entry.enabled = false;
      entry.enabled_set = true;
      changed = true;
    }
  }
}

bool commit_trial(std::map<std::string, ModSelection>& selections, const ModPackage& package,
                  const std::string& package_id, const std::string& feature_id, ModSelection&& trial,
                  std::string* error) {
  std::string failed_feature, why;
  if (!package_constraints_satisfied(package, trial, &failed_feature, &why))
    return fail(error, package_id + "/" + (failed_feature.empty() ? feature_id : failed_feature) + ": " + why);
  selections[package_id] = std::move(trial);
  return true;
}

}  // namespace

bool ModPackageManager::set_enabled(const std::string& package_id, bool enabled, std::string* error) {
  if (catalog.find(package_id) == catalog.end()) return fail(error, "package is not installed");
  const ModPackage* p = selected_package(package_id);
  if (!p) return fail(error, "package/version is not installed");
  if (!is_legacy_package(*p)) return fail(error, "feature-style packages must be enabled per feature");
  selections[package_id].enabled = enabled;
  return true;
}

bool ModPackageManager::select_version(const std::string& package_id, const std::string& version,
                                       std::string* error) {
  const auto it = catalog.find(package_id);
  if (it == catalog.end() || it->second.find(version) == it->second.end())
    return fail(error, "package version is not installed");
  selections[package_id].version = version;
  return true;
}

bool ModPackageManager::set_option(const std::string& package_id, const std::string& option_id,
                                   const std::string& value, std::string* error) {
  const ModPackage* p = selected_package(package_id);
  if (!p) return fail(error, "package/version is not installed");
  if (!is_legacy_package(*p)) return fail(error, "feature-style package options must name a feature");
  const ModOption* o = find_option(*p, "legacy", option_id);
  if (!o) return fail(error, "unknown package option");
  if (!valid_option_value(*o, value)) return fail(error, "invalid option value");
  selections[package_id].values[option_id] = value;
  return true;
}

bool ModPackageManager::set_feature_resource_path(const std::string& package_id, const std::string& feature_id,
                                                  const std::string& resource_id, const fs::path& path,
                                                  std::string* error) {
  const ModPackage* p = selected_package(package_id);
  const ModResource* resource = nullptr;
  if (p)
    for (const ModResource& r : p->resource)
      if (r.feature == feature_id && r.id == resource_id) {
        resource = &r;
        break;
      }
  const ModFeature* f = p ? find_feature(*p, feature_id) : nullptr;
  if (!resource || !f || f->legacy) return fail(error, "unknown feature resource");
  if (path.empty()) return fail(error, "resource path is empty");
  // The state file is TOML, which holds only UTF-8: a path that is not would
  // make the file unreadable at the next start.
  if (!valid_utf8(path.string())) return fail(error, "selected resource path is not valid UTF-8");
  std::error_code ec;
  const fs::file_status st = fs::status(path, ec);
  if (resource->format == "directory" || resource->format == "folder") {
    if (!fs::is_directory(st)) return fail(error, "selected resource path is not a directory");
  } else if (!fs::is_regular_file(st)) {
    return fail(error, "selected resource path is not a file");
  }
  selections[package_id].features[feature_id].resources[resource_id] = path.string();
  return true;
}

bool ModPackageManager::set_feature_option(const std::string& package_id, const std::string& feature_id,
                                           const std::string& option_id, const std::string& value,
                                           std::string* error) {
  const ModPackage* p = selected_package(package_id);
  const ModFeature* f = p ? find_feature(*p, feature_id) : nullptr;
  const ModOption* o = p ? find_option(*p, feature_id, option_id) : nullptr;
  if (!f || !o || f->legacy) return fail(error, "unknown feature option");
  if (!valid_option_value(*o, value)) return fail(error, "invalid feature option value");
  ModSelection trial = selections[package_id];
  trial.features[feature_id].values[option_id] = value;
  cascade_unsatisfied_feature_requirements(*p, trial);
  return commit_trial(selections, *p, package_id, feature_id, std::move(trial), error);
}

bool ModPackageManager::set_feature_enabled(const std::string& package_id, const std::string& feature_id,
                                            bool enabled, std::string* error) {
  const ModPackage* p = selected_package(package_id);
  const ModFeature* f = p ? find_feature(*p, feature_id) : nullptr;
  if (!f || f->legacy) return fail(error, "unknown package feature");
  ModSelection trial = selections[package_id];
  if (enabled) {
    std::set<std::string> in_progress;
    if (!apply_feature_requirements(*p, trial, feature_id, in_progress, error)) return false;
    ModFeatureSelection& entry = trial.features[feature_id];
    entry.enabled = true;
    entry.enabled_set = true;
  } else {
    ModFeatureSelection& entry = trial.features[feature_id];
    entry.enabled = false;
    entry.enabled_set = true;
    cascade_unsatisfied_feature_requirements(*p, trial);
  }
  return commit_trial(selections, *p, package_id, feature_id, std::move(trial), error);
}

bool ModPackageManager::remove_version(const std::string& package_id, const std::string& version,
                                       std::string* error) {
  const ModSelection& own = selection_or_default(selections, package_id);
  if (const ModPackage* p = find_selected(catalog, package_id, own);
      p && p->version == version && has_enabled_feature(*p, own))
    return fail(error, "cannot remove an active package version");
  for (const auto& [other_id, versions] : catalog) {
    if (other_id == package_id) continue;
    const ModSelection& sel = selection_or_default(selections, other_id);
    const ModPackage* other = find_selected(catalog, other_id, sel);
    if (!other || !has_enabled_feature(*other, sel)) continue;
    for (const ModRequirement& d : other->dependency)
      if (d.id == package_id && version_satisfies(version, d.version))
        return fail(error, "cannot remove a version required by " + other_id);
  }
  const auto it = catalog.find(package_id);
  if (it == catalog.end()) return fail(error, "package version is not installed");
  const auto v = it->second.find(version);
  if (v == it->second.end()) return fail(error, "package version is not installed");
  std::error_code ec;
  fs::remove_all(v->second.directory, ec);
  if (ec) return fail(error, "cannot remove package version: " + ec.message());
  it->second.erase(v);
  if (it->second.empty()) catalog.erase(it);
  return true;
}

}  // namespace TessarinV4
