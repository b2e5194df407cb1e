// Resolution of the selections into one plan: active packages, package
// checks, dependency order, each package's contributions, the checks across
// all of them, and the plan id.
#include <algorithm>
#include <limits>

#include "mods/mod_packages.h"

namespace TessarinV4 {

namespace {

using Write = ModResolution::Write;

const ModSelection& selection_of(const std::map<std::string, ModSelection>& selections, const std::string& id) {
  static const ModSelection kNone;
  const auto it = selections.find(id);
  return it == selections.end() ? kNone : it->second;
}

bool targets_game(const ModPackage& p, const std::string& game_id, const std::string& exe, const std::string& disc) {
  for (const ModTarget& t : p.target)
    if ((t.game_id == "*" || t.game_id == game_id) && (t.exe_sha256.empty() || t.exe_sha256 == exe) &&
        (t.disc_sha256.empty() || t.disc_sha256 == disc))
      return true;
  return false;
}

// An entry's feature exists and is on (the legacy feature by the package's
// own switch).
bool entry_feature_enabled(const ModPackage& p, const ModSelection& s, const std::string& feature_id) {
  const ModFeature* f = find_feature(p, feature_id);
  return f && is_feature_enabled(p, s, *f);
}

template <typename Entry>
std::vector<const Entry*> by_order(std::vector<const Entry*> kept) {
  std::stable_sort(kept.begin(), kept.end(), [](const Entry* a, const Entry* b) { return a->order < b->order; });
  return kept;
}

bool add_checked(int64_t value, int64_t addend, int64_t& sum) {
  if (addend > 0 && value > std::numeric_limits<int64_t>::max() - addend) return false;
  if (addend < 0 && value < std::numeric_limits<int64_t>::min() - addend) return false;
  sum = value + addend;
  return true;
}

// (offset, bytes) pieces of one encoded value; the LUI/ORI form gives two
// 2-byte immediates 4 bytes apart.
bool encode_value(int64_t v, ModValueEncoding encoding, uint64_t offset,
                  std::vector<ModResolution::Write::Field>& out) {
  if (v < 0 || uint64_t(v) > value_encoding_max(encoding)) return false;
  const uint64_t u = uint64_t(v);
  switch (encoding) {
    case ModValueEncoding::u8:
      out.push_back({offset, {uint8_t(u)}});
      return true;
    case ModValueEncoding::u16le:
      out.push_back({offset, {uint8_t(u), uint8_t(u >> 8)}});
      return true;
    case ModValueEncoding::u32le:
      out.push_back({offset, {uint8_t(u), uint8_t(u >> 8), uint8_t(u >> 16), uint8_t(u >> 24)}});
      return true;
    case ModValueEncoding::mips_lui_ori_u32:
      out.push_back({offset, {uint8_t(u >> 16), uint8_t(u >> 24)}});
      out.push_back({offset + 4, {uint8_t(u), uint8_t(u >> 8)}});
      return true;
  }
  return false;
}

bool option_encoded(const ModPackage& p, const ModSelection& s, const std::string& feature, const std::string& option,
                    int64_t addend, ModValueEncoding encoding, uint64_t offset,
                    std::vector<ModResolution::Write::Field>& out) {
  int64_t value = 0, sum = 0;
  return parse_canonical_int64(effective_option_value(p, s, feature, option), value) &&
         add_checked(value, addend, sum) && encode_value(sum, encoding, offset, out);
}

bool integer_predicate(int64_t l, ModIntegerPredicateOp op, int64_t r) {
  switch (op) {
    case ModIntegerPredicateOp::eq: return l == r;
    case ModIntegerPredicateOp::ne: return l != r;
    case ModIntegerPredicateOp::lt: return l < r;
    case ModIntegerPredicateOp::le: return l <= r;
    case ModIntegerPredicateOp::gt: return l > r;
    case ModIntegerPredicateOp::ge: return l >= r;
  }
  return false;
}

void patch_step(const ModPackage& p, const ModSelection& s, ModResolution& plan) {
  std::vector<const ModPatch*> kept;
  for (const ModPatch& patch : p.patch) {
    if (!entry_feature_enabled(p, s, patch.feature) || !conditions_match(p, s, patch.feature, patch.when)) continue;
    if (patch.has_when_integer) {
      int64_t v = 0;
      if (!parse_canonical_int64(effective_option_value(p, s, patch.feature, patch.when_integer_option), v) ||
          !integer_predicate(v, patch.when_integer_op, patch.when_integer_value))
        continue;
    }
    kept.push_back(&patch);
  }
  for (const ModPatch* patch : by_order(std::move(kept))) {
    Write w;
    w.target = patch->target;
    w.address = patch->address;
    w.expected = patch->expected;
    w.package_id = p.id;
    w.feature_id = patch->feature;
    const std::string party = p.id + "/" + patch->feature;
    if (!patch->fields.empty()) {
      std::vector<Write::Field> candidates;
      bool encoded = true;
      for (const ModPatchField& f : patch->fields) {
        if (!f.replace.empty()) {
          candidates.push_back({uint64_t(f.offset), f.replace});
        } else if (!option_encoded(p, s, patch->feature, f.option, f.addend, f.encoding, uint64_t(f.offset),
                                   candidates)) {
          plan.errors.push_back(party + ": could not encode sparse field option " + f.option);
          encoded = false;
          break;
        }
      }
      if (!encoded) continue;
      for (Write::Field& c : candidates) {
        // The manifest reader keeps every field inside the guard.
        if (!std::equal(c.bytes.begin(), c.bytes.end(), w.expected.begin() + ptrdiff_t(c.offset)))
          w.fields.push_back(std::move(c));
      }
      if (w.fields.empty()) continue;
      std::sort(w.fields.begin(), w.fields.end(),
                [](const Write::Field& a, const Write::Field& b) { return a.offset < b.offset; });
      plan.writes.push_back(std::move(w));
    } else if (!patch->replace_from_option.empty()) {
      const std::string value = effective_option_value(p, s, patch->feature, patch->replace_from_option);
      const ModOption* option = find_option(p, patch->feature, patch->replace_from_option);
      if (patch->omit_when_default && option && value == option->default_value) continue;
      std::vector<Write::Field> pieces;
      if (!option_encoded(p, s, patch->feature, patch->replace_from_option, patch->replace_from_addend,
                          patch->replace_from_encoding, uint64_t(patch->replace_from_offset), pieces)) {
        plan.errors.push_back(party + ": could not encode replace_from option " + patch->replace_from_option);
        continue;
      }
      w.replacement = w.expected;
      if (patch->replace_from_encoding == ModValueEncoding::mips_lui_ori_u32) {
        pieces[0].offset = 0;
        pieces[1].offset = 4;
      }
      for (const Write::Field& piece : pieces)
        std::copy(piece.bytes.begin(), piece.bytes.end(), w.replacement.begin() + ptrdiff_t(piece.offset));
      if (w.replacement == w.expected && !patch->omit_when_default) continue;
      plan.writes.push_back(std::move(w));
    } else {
      w.replacement = patch->replace;
      plan.writes.push_back(std::move(w));
    }
  }
}

void derived_disc_step(const ModPackage& p, const ModSelection& s, ModResolution& plan) {
  if (p.feature.empty() || !p.feature[0].legacy || !s.enabled) return;
  for (const ModDerivedDisc& d : p.derived_disc)
    if (conditions_match(p, s, "legacy", d.when))
      plan.derived_discs.push_back({d.kind, d.patch, d.patch_sha256, uint64_t(d.output_size), d.output_sha256, p.id});
}

bool other_feature_state(const ModOverlay& o, const ModActivePackages& active,
                         const std::map<std::string, ModSelection>& selections) {
  const auto it = active.find(o.when_feature_package);
  if (it == active.end()) return false;
  const ModFeature* f = find_feature(*it->second, o.when_feature_id);
  return f && is_feature_enabled(*it->second, selection_of(selections, o.when_feature_package), *f);
}

void overlay_step(const ModPackage& p, const ModSelection& s, const ModActivePackages& active,
                  const std::map<std::string, ModSelection>& selections, ModResolution& plan) {
  std::vector<const ModOverlay*> kept;
  for (const ModOverlay& o : p.overlay) {
    if (!entry_feature_enabled(p, s, o.feature) || !conditions_match(p, s, o.feature, o.when)) continue;
    if (o.has_when_feature && other_feature_state(o, active, selections) != o.when_feature_enabled) continue;
    kept.push_back(&o);
  }
  for (const ModOverlay* o : by_order(std::move(kept))) {
    const std::string party = p.id + "/" + o->feature;
    // The payload is read again and checked: the file may have been changed
    // since the manifest was read.
    ModResolution::Overlay out;
    std::string why;
    if (!read_file(o->file, out.payload, &why)) {
      plan.errors.push_back(party + ": " + why);
      continue;
    }
    if (out.payload.size() != o->size || fingerprint_bytes(out.payload.data(), out.payload.size()) != o->sha256) {
      plan.errors.push_back(party + ": overlay payload changed after installation");
      continue;
    }
    out.target = o->target;
    out.offset = o->offset;
    out.sha256 = o->sha256;
    out.expected_sha256 = o->expected_sha256;
    out.package_id = p.id;
    out.feature_id = o->feature;
    plan.overlays.push_back(std::move(out));
  }
}

void plugin_step(const ModPackage& p, const ModSelection& s, ModResolution& plan) {
  std::vector<const ModPlugin*> kept;
  for (const ModPlugin& plugin : p.plugin)
    if (entry_feature_enabled(p, s, plugin.feature) && conditions_match(p, s, plugin.feature, plugin.when))
      kept.push_back(&plugin);
  for (const ModPlugin* plugin : by_order(std::move(kept))) {
    if (mod_plugin_registered(plugin->id))
      plan.plugins.push_back({plugin->id, p.id, plugin->feature});
    else
      plan.errors.push_back(p.id + "/" + plugin->feature + ": trusted plugin is unavailable: " + plugin->id);
  }
}

void resource_step(const ModPackage& p, const ModSelection& s, ModResolution& plan) {
  for (const ModResource& r : p.resource) {
    if (!entry_feature_enabled(p, s, r.feature)) continue;
    std::filesystem::path path = effective_resource_path(p, s, r.feature, r.id);
    if (!path.empty())
      plan.resources.push_back({p.id, r.feature, r.id, std::move(path)});
    else if (r.required)
      plan.errors.push_back(p.id + "/" + r.feature + ": required resource not selected: " + r.id);
  }
}

// ---- checks across contributions ----------------------------------------------

std::string hex(uint64_t v) {
  static const char kHex[] = "0123456789abcdef";
  if (v == 0) return "0";
  std::string out;
  for (; v; v >>= 4) out.insert(out.begin(), kHex[v & 15]);
  return out;
}

const char* target_name(ModPatchTarget t) {
  return t == ModPatchTarget::main_exe ? "main_exe" : t == ModPatchTarget::disc_raw ? "disc_raw" : "disc_user";
}

std::string overlap_resource(ModPatchTarget t, uint64_t a) {
  return std::string(target_name(t)) + ":0x" + hex(a) + "-0x" + hex(a + 1);
}

struct Span {
  uint64_t start;
  const uint8_t* guard;
  const uint8_t* bytes;
  uint64_t length;
};

template <typename Visit>
void for_each_owned_span(const Write& w, Visit&& visit) {
  if (w.fields.empty()) {
    visit(Span{w.address, w.expected.data(), w.replacement.data(), w.replacement.size()});
  } else {
    for (const Write::Field& f : w.fields)
      visit(Span{w.address + f.offset, w.expected.data() + f.offset, f.bytes.data(), f.bytes.size()});
  }
}

bool well_formed(const Write& w) {
  if (w.expected.empty()) return false;
  if (w.fields.empty()) return w.replacement.size() == w.expected.size();
  if (!w.replacement.empty()) return false;
  uint64_t end = 0;
  for (const Write::Field& f : w.fields) {
    if (f.bytes.empty() || f.offset < end || f.offset > w.expected.size() ||
        f.bytes.size() > w.expected.size() - f.offset)
      return false;
    end = f.offset + f.bytes.size();
  }
  return true;
}

bool same_write(const Write& a, const Write& b) {
  if (a.address != b.address || a.expected != b.expected || a.replacement != b.replacement ||
      a.fields.size() != b.fields.size())
    return false;
  for (size_t i = 0; i < a.fields.size(); ++i)
    if (a.fields[i].offset != b.fields[i].offset || a.fields[i].bytes != b.fields[i].bytes) return false;
  return true;
}

// Lowest address where both guards cover and disagree.
bool guard_mismatch(const Write& a, const Write& b, uint64_t& at) {
  const uint64_t lo = std::max(a.address, b.address);
  const uint64_t hi = std::min(a.address + a.expected.size(), b.address + b.expected.size());
  for (uint64_t x = lo; x < hi; ++x)
    if (a.expected[x - a.address] != b.expected[x - b.address]) {
      at = x;
      return true;
    }
  return false;
}

// Lowest address where owned spans of both meet and the guards or the written
// bytes differ.
bool write_overlap_mismatch(const Write& a, const Write& b, uint64_t& at) {
  bool found = false;
  for_each_owned_span(a, [&](const Span& sa) {
    for_each_owned_span(b, [&](const Span& sb) {
      const uint64_t lo = std::max(sa.start, sb.start);
      const uint64_t hi = std::min(sa.start + sa.length, sb.start + sb.length);
      for (uint64_t x = lo; x < hi && !(found && x >= at); ++x) {
        const uint64_t ia = x - sa.start, ib = x - sb.start;
        if (sa.guard[ia] != sb.guard[ib] || sa.bytes[ia] != sb.bytes[ib]) {
          if (!found || x < at) at = x;
          found = true;
          break;
        }
      }
    });
  });
  return found;
}

std::string party(const std::string& package_id, const std::string& feature_id) {
  return package_id + "/" + feature_id;
}

void conflict(ModResolution& plan, const std::string& verb, const std::string& resource, const std::string& pkg,
              const std::string& feat, const std::string& other_pkg, const std::string& other_feat) {
  ModResolution::Diagnostic d;
  d.message = party(pkg, feat) + verb + resource + " with " + party(other_pkg, other_feat);
  d.resource = resource;
  d.package_id = pkg;
  d.feature_id = feat;
  d.other_package_id = other_pkg;
  d.other_feature_id = other_feat;
  plan.errors.push_back(d.message);
  plan.diagnostics.push_back(std::move(d));
}

void check_contributions(ModResolution& plan) {
  if (plan.derived_discs.size() > 1) {
    std::string ids;
    for (const auto& d : plan.derived_discs) ids += (ids.empty() ? "" : ", ") + d.package_id;
    plan.errors.push_back("more than one derived-disc provider is active: " + ids);
  }

  std::vector<ModResolution::Plugin> plugins;
  for (ModResolution::Plugin& p : plan.plugins) {
    const auto q = std::find_if(plugins.begin(), plugins.end(), [&](const auto& e) { return e.id == p.id; });
    if (q == plugins.end()) {
      plugins.push_back(std::move(p));
    } else if (q->package_id != p.package_id || q->feature_id != p.feature_id) {
      conflict(plan, " collides at ", "plugin:" + p.id, p.package_id, p.feature_id, q->package_id, q->feature_id);
    }
  }
  plan.plugins = std::move(plugins);

  std::vector<Write> writes;
  for (Write& w : plan.writes) {
    if (!well_formed(w)) {
      plan.errors.push_back(party(w.package_id, w.feature_id) + ": resolver emitted invalid write");
      continue;
    }
    bool accept = true;
    for (const Write& q : writes) {
      if (q.target != w.target) continue;
      if (same_write(w, q)) {
        accept = false;
        break;
      }
      uint64_t at = 0;
      if (guard_mismatch(w, q, at)) {
        conflict(plan, " has an incompatible guard at ", overlap_resource(w.target, at), w.package_id, w.feature_id,
                 q.package_id, q.feature_id);
        accept = false;
        break;
      }
      if (write_overlap_mismatch(q, w, at)) {
        conflict(plan, " collides at ", overlap_resource(w.target, at), w.package_id, w.feature_id, q.package_id,
                 q.feature_id);
        accept = false;
        break;
      }
    }
    if (accept) writes.push_back(std::move(w));
  }
  plan.writes = std::move(writes);

  std::vector<ModResolution::Overlay> overlays;
  for (ModResolution::Overlay& o : plan.overlays) {
    const uint64_t o_end = o.offset + o.payload.size();
    bool accept = true;
    for (const Write& w : plan.writes) {
      if (w.target != o.target) continue;
      for_each_owned_span(w, [&](const Span& s) {
        if (!accept) return;
        const uint64_t lo = std::max(s.start, o.offset), hi = std::min(s.start + s.length, o_end);
        for (uint64_t x = lo; x < hi; ++x)
          if (o.payload[x - o.offset] != s.bytes[x - s.start]) {
            conflict(plan, " collides at ", overlap_resource(o.target, x), o.package_id, o.feature_id, w.package_id,
                     w.feature_id);
            accept = false;
            return;
          }
      });
      if (!accept) break;
    }
    if (accept) {
      for (const ModResolution::Overlay& q : overlays) {
        if (q.target != o.target) continue;
        const uint64_t lo = std::max(q.offset, o.offset), hi = std::min(q.offset + q.payload.size(), o_end);
        if (lo >= hi) continue;
        if (q.offset == o.offset && q.payload == o.payload && q.expected_sha256 == o.expected_sha256) {
          accept = false;
          break;
        }
        for (uint64_t x = lo; x < hi; ++x)
          if (o.payload[x - o.offset] != q.payload[x - q.offset]) {
            conflict(plan, " collides at ", overlap_resource(o.target, x), o.package_id, o.feature_id, q.package_id,
                     q.feature_id);
            accept = false;
            break;
          }
        if (!accept) break;
      }
    }
    if (accept) overlays.push_back(std::move(o));
  }
  plan.overlays = std::move(overlays);
}

enum class Visit { in_progress, finished };

void visit(const std::string& id, const ModActivePackages& active, std::map<std::string, Visit>& marks,
           ModResolution& plan) {
  const auto mark = marks.find(id);
  if (mark != marks.end()) {
    if (mark->second == Visit::in_progress) plan.errors.push_back("dependency cycle includes " + id);
    return;
  }
  marks[id] = Visit::in_progress;
  const ModPackage* p = active.at(id);
  std::vector<std::string> deps;
  for (const ModRequirement& d : p->dependency)
    if (active.count(d.id)) deps.push_back(d.id);
  std::sort(deps.begin(), deps.end());
  for (const std::string& d : deps) visit(d, active, marks, plan);
  marks[id] = Visit::finished;
  plan.packages.push_back(p);
}

}  // namespace

ModResolution ModPackageManager::resolve(const std::string& game_id, const std::string& exe_sha256,
                                         const std::string& disc_sha256) const {
  ModResolution plan;
  ModActivePackages active;

  for (const auto& [id, versions] : catalog) {
    const auto sel = selections.find(id);
    const ModSelection& s = selection_of(selections, id);
    const ModPackage* p = find_selected(catalog, id, s);
    if (!p) {
      if (sel != selections.end()) plan.errors.push_back("selected package/version is not installed: " + id);
      continue;
    }
    if (!has_enabled_feature(*p, s)) continue;
    if (!targets_game(*p, game_id, exe_sha256, disc_sha256)) {
      plan.errors.push_back("package does not target this game/image: " + id);
      continue;
    }
    active[id] = p;
  }

  for (const auto& [id, p] : active) {
    for (const ModRequirement& d : p->dependency) {
      const auto dep = active.find(d.id);
      if (dep == active.end())
        plan.errors.push_back(id + " requires enabled package " + d.id);
      else if (!version_satisfies(dep->second->version, d.version))
        plan.errors.push_back(id + " requires " + d.id + " " + d.version);
    }
    for (const std::string& c : p->conflicts)
      if (active.count(c)) plan.errors.push_back(id + " conflicts with " + c);
    const ModSelection& s = selection_of(selections, id);
    std::string failed_feature, reason;
    if (!package_constraints_satisfied(*p, s, &failed_feature, &reason))
      plan.errors.push_back(id + "/" + failed_feature + ": " + reason);
    if (selections.count(id)) {
      for (const ModOption& o : p->option) {
        const ModFeature* f = find_feature(*p, o.feature);
        if (!f) continue;
        const std::map<std::string, std::string>* values = nullptr;
        if (f->legacy) {
          if (s.enabled) values = &s.values;
        } else if (is_feature_enabled(*p, s, *f)) {
          const auto e = s.features.find(f->id);
          if (e != s.features.end()) values = &e->second.values;
        }
        if (!values) continue;
        const auto v = values->find(o.id);
        if (v != values->end() && !valid_option_value(o, v->second))
          plan.errors.push_back(id + "/" + f->id + ": invalid value for " + o.id);
      }
    }
    if (p->resolver.rfind("builtin:", 0) == 0) {
      const std::string name = p->resolver.substr(8);
      if (!builtin_resolvers().count(name))
        plan.errors.push_back(id + ": built-in resolver is unavailable: " + name);
    }
  }

  std::map<std::string, Visit> marks;
  for (const auto& entry : active) visit(entry.first, active, marks, plan);

  if (!plan.errors.empty()) {
    plan.packages.clear();
    return plan;
  }

  const ModBuiltinResolverContext context{&active, &selections};
  for (const ModPackage* p : plan.packages) {
    const ModSelection& s = selection_of(selections, p->id);
    if (p->resolver == "declarative") {
      derived_disc_step(*p, s, plan);
      patch_step(*p, s, plan);
    } else {
      const auto& resolver = builtin_resolvers().at(p->resolver.substr(8));
      if (!resolver(*p, s, context, plan.writes, plan.errors) && plan.errors.empty())
        plan.errors.push_back(p->id + ": built-in resolver failed");
    }
    overlay_step(*p, s, active, selections, plan);
    plugin_step(*p, s, plan);
    resource_step(*p, s, plan);
  }

  check_contributions(plan);

  if (plan.errors.empty()) {
    plan.plan_id = fingerprint_text(canonical_resolution(plan.packages, selections, plan.writes, plan.overlays,
                                                         plan.derived_discs, plan.plugins, plan.resources,
                                                         disc_sha256));
    plan.ok = true;
  } else {
    plan.packages.clear();
    plan.writes.clear();
    plan.overlays.clear();
    plan.derived_discs.clear();
    plan.plugins.clear();
    plan.resources.clear();
  }
  return plan;
}

}  // namespace TessarinV4
