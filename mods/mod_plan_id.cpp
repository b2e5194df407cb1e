// The plan's canonical text: what the plan id (its SHA-256) stands for.
#include "mods/mod_packages.h"

namespace TessarinV4 {

namespace {

std::string hex_number(uint64_t v) {
  static const char kHex[] = "0123456789abcdef";
  if (v == 0) return "0";
  std::string out;
  for (; v; v >>= 4) out.insert(out.begin(), kHex[v & 15]);
  return out;
}

const char* target_name(ModPatchTarget target) {
  switch (target) {
    case ModPatchTarget::main_exe:
      return "main_exe";
    case ModPatchTarget::disc_raw:
      return "disc_raw";
    default:
      return "disc_user";
  }
}

}  // namespace

std::string hex_bytes(const std::vector<uint8_t>& bytes) {
  static const char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (const uint8_t b : bytes) {
    out += kHex[b >> 4];
    out += kHex[b & 15];
  }
  return out;
}

std::string canonical_resolution(const std::vector<const ModPackage*>& packages,
                                 const std::map<std::string, ModSelection>& selections,
                                 const std::vector<ModResolution::Write>& writes,
                                 const std::vector<ModResolution::Overlay>& overlays,
                                 const std::vector<ModResolution::DerivedDisc>& derived_discs,
                                 const std::vector<ModResolution::Plugin>& plugins,
                                 const std::vector<ModResolution::Resource>& resources,
                                 const std::string& source_disc_sha256) {
  static const std::map<std::string, std::string> kNoValues;
  std::string out = "source_disc=" + source_disc_sha256 + "\n";
  for (const ModPackage* p : packages) {
    out += p->id + "@" + p->version + "\n";
    const auto sel = selections.find(p->id);
    for (const ModFeature& f : p->feature) {
      bool enabled = f.default_enabled;
      const std::map<std::string, std::string>* values = &kNoValues;
      if (sel != selections.end()) {
        if (f.legacy) {
          enabled = sel->second.enabled;
          values = &sel->second.values;
        } else if (const auto e = sel->second.features.find(f.id); e != sel->second.features.end()) {
          if (e->second.enabled_set) enabled = e->second.enabled;
          values = &e->second.values;
        }
      }
      out += "feature:" + f.id + "=" + (enabled ? "enabled" : "disabled") + "\n";
      for (const ModOption& o : p->option) {
        if (o.feature != f.id) continue;
        const auto v = values->find(o.id);
        out += "feature:" + f.id + ":" + o.id + "=" + (v != values->end() ? v->second : o.default_value) + "\n";
      }
    }
  }
  for (const auto& w : writes) {
    if (w.fields.empty()) {
      out += std::string(target_name(w.target)) + "@" + hex_number(w.address) + ":" + hex_bytes(w.expected) + ">" +
             hex_bytes(w.replacement);
    } else {
      out += std::string("sparse_") + target_name(w.target) + "@" + hex_number(w.address) +
             ":guard=" + hex_bytes(w.expected) + ":owned=";
      for (const auto& f : w.fields) out += hex_number(f.offset) + "=" + hex_bytes(f.bytes) + ",";
    }
    out += ":" + w.package_id + ":" + w.feature_id + "\n";
  }
  for (const auto& o : overlays)
    out += std::string(o.target == ModPatchTarget::disc_raw ? "disc_raw_overlay" : "disc_user_overlay") + "@" +
           hex_number(o.offset) + ":" + o.sha256 + ":" + o.expected_sha256 + ":" + o.package_id + ":" +
           o.feature_id + "\n";
  for (const auto& d : derived_discs)
    out += "derived_disc:" + d.kind + ":" + d.patch_sha256 + ":" + std::to_string(d.output_size) + ":" +
           d.output_sha256 + ":" + d.package_id + "\n";
  for (const auto& p : plugins) out += "plugin:" + p.id + ":" + p.package_id + ":" + p.feature_id + "\n";
  for (const auto& r : resources)
    out += "resource:" + r.package_id + ":" + r.feature_id + ":" + r.id + "=" + r.path.string() + "\n";
  return out;
}

}  // namespace TessarinV4
