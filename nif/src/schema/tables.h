// The table texts, one per file, all read into one registry at start-up. The form is
// described at the top of tables_core.cpp.
#pragma once

#include <string_view>

#include "nif/nif.h"

namespace nif::schema::tables {

extern const std::string_view kCore;       // objects, nodes, properties, textures, extra data
extern const std::string_view kGeometry;   // shapes, geometry data, skinning
extern const std::string_view kAnimation;  // controllers, interpolators, key data
extern const std::string_view kHavok;      // collision objects, shapes, constraints
extern const std::string_view kParticles;  // particle systems, modifiers, emitters
extern const std::string_view kMisc;       // lights, cameras, palettes, everything else

inline constexpr const std::string_view* kAll[] = {&kCore,  &kGeometry,  &kAnimation,
                                                   &kHavok, &kParticles, &kMisc};

// The versions the texts describe, each with the word its version conditions use for it. Only
// these versions get layouts.
struct GameVersion {
  std::string_view word;
  Version version;
};
inline constexpr GameVersion kGames[] = {
    {"obl", kOblivion},
    {"fo3", kFallout3},
    {"sky", kSkyrim},
};

}  // namespace nif::schema::tables
