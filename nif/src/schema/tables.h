// The table texts, one per file, all read into one registry at start-up. The form is
// described at the top of tables_core.cpp.
#pragma once

#include <string_view>

namespace nif::schema::tables {

extern const std::string_view kCore;       // objects, nodes, properties, textures, extra data
extern const std::string_view kGeometry;   // shapes, geometry data, skinning
extern const std::string_view kAnimation;  // controllers, interpolators, key data
extern const std::string_view kHavok;      // collision objects, shapes, constraints
extern const std::string_view kParticles;  // particle systems, modifiers, emitters
extern const std::string_view kMisc;       // lights, cameras, palettes, everything else

inline constexpr const std::string_view* kAll[] = {&kCore,  &kGeometry,  &kAnimation,
                                                   &kHavok, &kParticles, &kMisc};

}  // namespace nif::schema::tables
