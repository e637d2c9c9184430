// SPDX-License-Identifier: BSD-3-Clause
// The request reader of engine/interface.h: the caller's options and walker parameters, checked
// item by item with the texts that every binding shows.
#include "interface.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <type_traits>
#include <variant>

namespace engine::request {

namespace {

Rejection rejected(Fault fault, std::string message) { return {fault, std::move(message)}; }

const Rejection kAccepted{};

// The walking library's own progress styles: the engine prints whole lines for either.
bool isProgressStyle(const std::string& text) { return text == "lines" || text == "terminal"; }

bool isNumber(const Value& v, const Host& host) {
  return v.kind == Value::Kind::Number || (host.logicalIsNumber && v.kind == Value::Kind::Logical);
}

Rejection readPath(const Value& v, std::string& path) {
  const char* bad = "option SaveTo must be a file name (a character row, or '' for none)";
  if (v.kind != Value::Kind::Text || !v.plainText || v.text.size() >= kMaxPathLength)
    return rejected(Fault::Type, bad);
  path = v.text;
  return kAccepted;
}

// A bound as the engine's texts write it: 0.1, 1e-15, 1e6 (not 1e+06).
std::string bound(double x) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", x);
  std::string s = text;
  const std::size_t e = s.find('e');
  if (e == std::string::npos) return s;
  const bool down = s[e + 1] == '-';
  const std::size_t digits = s.find_first_not_of("+-0", e + 1);
  return s.substr(0, e) + (down ? "e-" : "e") + s.substr(digits);
}

// "RelTol must lie between 1e-15 and 0.1", "AbsTol must lie in (0, 1]", "MaxTime must lie in
// (0, 1e6] s", "RollLimit must be positive"; "" for a row the engine does not check here.
std::string outOfRange(const OptionInfo& o) {
  const std::string name = o.name;
  switch (o.bounds) {
    case Bounds::Closed:
      return name + " must lie between " + bound(o.lowest) + " and " + bound(o.highest) + o.unit;
    case Bounds::OpenBelow:
      return name + " must lie in (" + bound(o.lowest) + ", " + bound(o.highest) + "]" + o.unit;
    case Bounds::Positive:
      return name + " must be positive";
    case Bounds::None:
    case Bounds::Analysis:
      break;
  }
  return "";
}

}  // namespace

const char* settingOutOfRange(const Settings& settings) {
  // made once, kept for the life of the program: a BadInput's detail is a static text
  static const std::array<std::string, kOptionCount> texts = [] {
    std::array<std::string, kOptionCount> t;
    for (std::size_t k = 0; k < kOptionCount; ++k) t[k] = outOfRange(kOptions[k]);
    return t;
  }();
  for (std::size_t k = 0; k < kOptionCount; ++k) {
    const OptionInfo& o = kOptions[k];
    if (o.get != nullptr && !withinBounds(o, o.get(settings))) return texts[k].c_str();
  }
  return nullptr;
}

std::string snakeCase(const char* name) {
  std::string out;
  for (const char* c = name; *c != '\0'; ++c) {
    if (std::isupper(static_cast<unsigned char>(*c)) && c != name) out += '_';
    out += static_cast<char>(std::tolower(static_cast<unsigned char>(*c)));
  }
  return out;
}

const OptionInfo* findOption(const std::string& name, bool snake) {
  for (const OptionInfo& o : kOptions)
    if (name == o.name || (snake && name == snakeCase(o.name))) return &o;
  return nullptr;
}

Rejection readOptions(const std::vector<Item>& items, const Host& host, Options& options) {
  options = Options{};
  options.progress = host.progress;
  for (const Item& item : items) {
    const OptionInfo* o = findOption(item.name, host.snakeCase);
    if (o == nullptr || (o->kind == OptionKind::Path && !host.paths))
      return rejected(Fault::Type, "unknown option '" + item.name + "'");
    const Value& v = item.value;
    const std::string what = "option " + item.name;
    switch (o->kind) {
      case OptionKind::Library:
        continue;
      case OptionKind::Path: {
        Rejection r = readPath(v, options.saveTo);
        if (r.fault != Fault::None) return r;
        continue;
      }
      case OptionKind::Switch:
        if (v.kind == Value::Kind::Text) {
          if (!isProgressStyle(v.text))
            return rejected(Fault::Value, what + " must be true, false, 'lines' or 'terminal'");
          options.progress = true;
          continue;
        }
        if (v.kind == Value::Kind::Logical) {
          options.progress = v.number != 0;
          continue;
        }
        break;
      case OptionKind::Logical:
        if (v.kind == Value::Kind::Logical ||
            (isNumber(v, host) && (v.number == 0 || v.number == 1))) {
          o->set(options.settings, v.number != 0);
          continue;
        }
        return rejected(Fault::Type, what + " must be true or false");
      case OptionKind::Real:
      case OptionKind::Whole:
        break;
    }
    if (!isNumber(v, host)) return rejected(Fault::Type, what + " must be a real number");
    if (!std::isfinite(v.number)) return rejected(Fault::Value, what + " must be finite");
    if (o->kind == OptionKind::Switch) {
      options.progress = v.number != 0;
      continue;
    }
    if (o->kind == OptionKind::Whole &&
        (v.number != std::floor(v.number) || v.number < o->lowest || v.number > o->highest)) {
      char range[96];
      std::snprintf(range, sizeof range, " must be a whole number from %.0f to %.0f", o->lowest,
                    o->highest);
      return rejected(Fault::Value, what + range);
    }
    o->set(options.settings, v.number);
    if (std::strcmp(o->name, "MaxSteps") == 0) options.maxStepsGiven = true;
  }
  return kAccepted;
}

const char* kindName(WalkerKind kind) {
  for (const WalkerKindInfo& k : kWalkerKinds)
    if (k.kind == kind) return k.name;
  return "";
}

std::string kindList() {
  std::string list;
  const std::size_t n = std::size(kWalkerKinds);
  for (std::size_t k = 0; k < n; ++k)
    list += (k == 0       ? ""
             : k + 1 == n ? " or "
                          : ", ") +
            std::string("'") + kWalkerKinds[k].name + "'";
  return list;
}

bool findKind(const std::string& name, WalkerKind& kind) {
  for (const WalkerKindInfo& k : kWalkerKinds)
    if (name == k.name) {
      kind = k.kind;
      return true;
    }
  return false;
}

Rejection unknownKind(const std::string& shown) {
  return rejected(Fault::Value, "unknown walker " + shown + ": use " + kindList());
}

Rejection readKind(const Value& name, WalkerKind& kind) {
  // a short name: one row of 1 to 31 characters that shows what it holds
  const bool isName = name.kind == Value::Kind::Text && name.plainText && !name.text.empty() &&
                      name.text.size() < 32;
  if (isName && findKind(name.text, kind)) return kAccepted;
  return unknownKind(isName                           ? "'" + name.text + "'"
                     : name.kind == Value::Kind::Text ? "(text that is no name)"
                                                      : "(not text)");
}

namespace {

template <class Params, std::size_t N>
std::vector<const char*> namesOf(const ParameterInfo<Params> (&table)[N]) {
  std::vector<const char*> names;
  for (const auto& p : table) names.push_back(p.name);
  return names;
}

// The parameters of one walker's table, each a finite real number, into its record; `out` is
// left as it was when one is refused. Sized by the table: a walker of any number of parameters.
template <class Params, std::size_t N>
Rejection readParameters(const ParameterInfo<Params> (&table)[N], const FindValue& find,
                         Params& out) {
  Params p{};
  for (const ParameterInfo<Params>& info : table) {
    const std::string what = std::string("params.") + info.name;
    Value value;
    if (!find(info.name, value)) return rejected(Fault::Value, what + " is missing");
    if (value.kind != Value::Kind::Number)
      return rejected(Fault::Type, what + " must be a real number");
    if (!std::isfinite(value.number)) return rejected(Fault::Value, what + " must be finite");
    p.*info.member = value.number;
  }
  out = p;
  return kAccepted;
}

}  // namespace

std::vector<const char*> parameterNames(WalkerKind kind) {
  switch (kind) {
    case WalkerKind::Planar:
      return namesOf(kPlanarParameters);
    case WalkerKind::Spatial:
      return namesOf(kSpatialParameters);
    case WalkerKind::PlanarAB:
      return namesOf(kPlanarABParameterInfo);
  }
  return {};
}

std::string parameterList(WalkerKind kind) {
  std::string list;
  for (const char* name : parameterNames(kind))
    list += (list.empty() ? "" : " ") + std::string(name);
  return list;
}

Rejection kindOfRecord(const std::vector<std::string>& fields, const Value* named,
                       WalkerKind& kind) {
  if (named != nullptr) return readKind(*named, kind);
  const auto holds = [](const std::vector<const char*>& names, const std::string& name) {
    for (const char* n : names)
      if (name == n) return true;
    return false;
  };
  std::vector<WalkerKind> named_by_own;
  for (const WalkerKindInfo& k : kWalkerKinds) {
    const std::vector<const char*> own = parameterNames(k.kind);
    bool names = false;
    for (const std::string& field : fields) {
      if (!holds(own, field)) continue;
      bool shared = false;
      for (const WalkerKindInfo& other : kWalkerKinds)
        shared = shared || (other.kind != k.kind && holds(parameterNames(other.kind), field));
      names = names || !shared;
    }
    if (names) named_by_own.push_back(k.kind);
  }
  if (named_by_own.size() > 1) {
    std::string list;
    for (const WalkerKindInfo& k : kWalkerKinds)
      list += (list.empty() ? "" : ", ") + std::string(k.name) + " " + parameterList(k.kind);
    return rejected(Fault::Value, "params names the parameters of more than one walker (" + list +
                                      "): give its kind as params['kind']");
  }
  kind = named_by_own.empty() ? kWalkerKinds[0].kind : named_by_own[0];
  return kAccepted;
}

Rejection readWalker(WalkerKind kind, const FindValue& find, Walker& walker) {
  Walker w;
  Rejection r;
  switch (kind) {
    case WalkerKind::Planar:
      w.record = PlanarParams{};
      break;
    case WalkerKind::Spatial:
      w.record = SpatialParams{};
      break;
    case WalkerKind::PlanarAB:
      w.record = PlanarABParams{};
      break;
  }
  std::visit(
      [&](auto& params) {
        using Params = std::decay_t<decltype(params)>;
        if constexpr (std::is_same_v<Params, PlanarParams>)
          r = readParameters(kPlanarParameters, find, params);
        else if constexpr (std::is_same_v<Params, SpatialParams>)
          r = readParameters(kSpatialParameters, find, params);
        else
          r = readParameters(kPlanarABParameterInfo, find, params);
      },
      w.record);
  if (r.fault == Fault::None) walker = w;
  return r;
}

Rejection checkAngles(const Walker& walker) {
  std::pair<const char*, double> angles[] = {{"slope", 0.0}, {"alpha", 0.0}};
  switch (walker.kind()) {
    case WalkerKind::Planar:
      angles[0].second = std::get<PlanarParams>(walker.record).slope;
      angles[1].second = std::get<PlanarParams>(walker.record).alpha;
      break;
    case WalkerKind::Spatial:
      angles[0].second = std::get<SpatialParams>(walker.record).slope;
      break;
    case WalkerKind::PlanarAB:
      angles[0].second = std::get<PlanarABParams>(walker.record).slope;
      break;
  }
  const double pi = 3.14159265358979323846;
  for (const auto& [name, a] : angles) {
    // beyond 30 degrees either way: most likely degrees given for radians
    if (std::fabs(a) > pi / 6) {
      char text[256];
      std::snprintf(text, sizeof text,
                    "%s = %g rad (%.1f deg) is beyond what the walker can walk on (at most 30 deg, "
                    "0.5236 rad); angles are in radians: %g deg is %.6g rad",
                    name, a, a * 180 / pi, a, a * pi / 180);
      return rejected(Fault::Value, text);
    }
  }
  return kAccepted;
}

}  // namespace engine::request
