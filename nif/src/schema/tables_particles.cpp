// Block tables: particle systems, their data, modifiers, emitters, colliders and controllers.
// The form is described in tables_core.cpp.
#include "tables.h"

namespace nif::schema::tables {

// These particle types follow the same form as the other tables. The LOD range fields of
// NiParticleSystem are read only in files tagged sky. World Space and the modifier array are read
// in every game, and a new block gets World Space set to 1. The modifier count must come before
// the Modifiers references, because the array length is taken from it.
extern const std::string_view kParticles = R"(
NiParticles : NiGeometry

NiParticleSystem : NiParticles
  u16     Far Begin                               {sky}
  u16     Far End                                 {sky}
  u16     Near Begin                              {sky}
  u16     Near End                                {sky}
  bool    World Space = 1
  u32     Num Modifiers
  ref     Modifiers [Num Modifiers]

NiMeshParticleSystem : NiParticleSystem
BSStripParticleSystem : NiParticleSystem          {fo3 sky}

BSMasterParticleSystem : NiNode                   {fo3 sky}
  u16     Max Emitter Objects = 20
  u32     Num Particle Systems
  ref     Particle Systems [Num Particle Systems]

# ---- particle data: Bethesda 20.2 files store no per-particle arrays (see NiGeometryData)

NiParticlesData : NiGeometryData
  bool    Has Radii
  f32     Radii [Num Vertices]                    {obl}       ? Has Radii
  u16     Num Active
  bool    Has Sizes
  f32     Sizes [Num Vertices]                    {obl}       ? Has Sizes
  bool    Has Rotations
  quat    Rotations [Num Vertices]                {obl}       ? Has Rotations
  bool    Has Rotation Angles
  f32     Rotation Angles [Num Vertices]          {obl}       ? Has Rotation Angles
  bool    Has Rotation Axes
  vec3    Rotation Axes [Num Vertices]            {obl}       ? Has Rotation Axes
  bool    Has Texture Indices                     {fo3 sky}
  u8      Num Subtexture Offsets                  {fo3}
  u32     Num Subtexture Offsets                  {sky}
  vec4    Subtexture Offsets [Num Subtexture Offsets] {fo3 sky}
  f32     Aspect Ratio                            {sky}
  u16     Aspect Flags                            {sky}
  f32     Speed to Aspect Aspect 2                {sky}
  f32     Speed to Aspect Speed 1                 {sky}
  f32     Speed to Aspect Speed 2                 {sky}

struct NiParticleInfo
  vec3    Velocity
  f32     Age
  f32     Life Span
  f32     Last Update
  u16     Spawn Generation
  u16     Code

NiPSysData : NiParticlesData
  NiParticleInfo Particle Info [Num Vertices]     {obl}
  bool    Has Rotation Speeds
  f32     Rotation Speeds [Num Vertices]          {obl}       ? Has Rotation Speeds
  u16     Num Added Particles                     {obl}
  u16     Added Particles Base                    {obl}

NiMeshPSysData : NiPSysData
  u32     Default Pool Size
  bool    Fill Pools On Load
  u32     Num Generations
  u32     Generations [Num Generations]
  ref     Particle Meshes

BSStripPSysData : NiPSysData                      {fo3 sky}
  u16     Max Point Count
  f32     Start Cap Size
  f32     End Cap Size
  bool    Do Z Prepass

# ---- modifiers

NiPSysModifier : NiObject abstract
  string  Name
  u32     Order
  ptr     Target
  bool    Active = 1

NiPSysAgeDeathModifier : NiPSysModifier
  bool    Spawn on Death
  ref     Spawn Modifier

NiPSysBombModifier : NiPSysModifier
  ptr     Bomb Object
  vec3    Bomb Axis
  f32     Decay
  f32     Delta V
  u32     Decay Type
  u32     Symmetry Type

NiPSysBoundUpdateModifier : NiPSysModifier
  u16     Update Skip

NiPSysColliderManager : NiPSysModifier
  ref     Collider

NiPSysColorModifier : NiPSysModifier
  ref     Data

NiPSysDragModifier : NiPSysModifier
  ptr     Drag Object
  vec3    Drag Axis
  f32     Percentage = 0.05
  f32     Range = 3.402823466e+38
  f32     Range Falloff = 3.402823466e+38

NiPSysGravityModifier : NiPSysModifier
  ptr     Gravity Object
  vec3    Gravity Axis
  f32     Decay
  f32     Strength = 1.0
  u32     Force Type
  f32     Turbulence
  f32     Turbulence Scale = 1.0
  bool    World Aligned                           {fo3 sky}

NiPSysGrowFadeModifier : NiPSysModifier
  f32     Grow Time
  u16     Grow Generation
  f32     Fade Time
  u16     Fade Generation
  f32     Base Scale                              {fo3 sky}

NiPSysMeshUpdateModifier : NiPSysModifier
  u32     Num Meshes
  ref     Meshes [Num Meshes]

NiPSysPositionModifier : NiPSysModifier

NiPSysRotationModifier : NiPSysModifier
  f32     Rotation Speed
  f32     Rotation Speed Variation
  f32     Rotation Angle
  f32     Rotation Angle Variation
  bool    Random Rot Speed Sign
  bool    Random Axis = 1
  vec3    Axis

NiPSysSpawnModifier : NiPSysModifier
  u16     Num Spawn Generations
  f32     Percentage Spawned = 1.0
  u16     Min Num to Spawn = 1
  u16     Max Num to Spawn = 1
  f32     Spawn Speed Variation
  f32     Spawn Dir Variation
  f32     Life Span
  f32     Life Span Variation

NiPSysFieldModifier : NiPSysModifier abstract
  ref     Field Object
  f32     Magnitude
  f32     Attenuation
  bool    Use Max Distance
  f32     Max Distance

NiPSysVortexFieldModifier : NiPSysFieldModifier
  vec3    Direction

NiPSysGravityFieldModifier : NiPSysFieldModifier
  vec3    Direction

NiPSysDragFieldModifier : NiPSysFieldModifier
  bool    Use Direction
  vec3    Direction

NiPSysTurbulenceFieldModifier : NiPSysFieldModifier
  f32     Frequency

NiPSysAirFieldModifier : NiPSysFieldModifier
  vec3    Direction
  f32     Air Friction
  f32     Inherit Velocity
  bool    Inherit Rotation
  bool    Component Only
  bool    Enable Spread
  f32     Spread

NiPSysRadialFieldModifier : NiPSysFieldModifier
  f32     Radial Type

BSParentVelocityModifier : NiPSysModifier
  f32     Damping

BSWindModifier : NiPSysModifier
  f32     Strength = 0.25

BSPSysInheritVelocityModifier : NiPSysModifier
  ptr     Inherit Object
  f32     Chance To Inherit = 100.0
  f32     Velocity Multiplier = 0.5
  f32     Velocity Variation

BSPSysHavokUpdateModifier : NiPSysMeshUpdateModifier
  ref     Modifier

BSPSysRecycleBoundModifier : NiPSysModifier
  vec3    Bound Offset
  vec3    Bound Extent
  ptr     Bound Object

BSPSysSubTexModifier : NiPSysModifier
  f32     Start Frame
  f32     Start Frame Fudge = 64.0
  f32     End Frame = 63.0
  f32     Loop Start Frame
  f32     Loop Start Frame Fudge
  f32     Frame Count = 30.0
  f32     Frame Count Fudge

BSPSysLODModifier : NiPSysModifier
  f32     LOD Begin Distance = 0.1
  f32     LOD End Distance = 0.7
  f32     End Emit Scale = 0.2
  f32     End Size = 1.0

BSPSysScaleModifier : NiPSysModifier
  u32     Num Scales
  f32     Scales [Num Scales]

BSPSysSimpleColorModifier : NiPSysModifier        {fo3 sky}
  f32     Fade In Percent = 0.1
  f32     Fade Out Percent = 0.9
  f32     Color 1 End Percent
  f32     Color 1 Start Percent
  f32     Color 2 End Percent
  f32     Color 2 Start Percent = 1.0
  color4  Colors [3]

BSPSysStripUpdateModifier : NiPSysModifier        {fo3 sky}
  f32     Update Delta Time = 0.033333

# ---- emitters; the format description ends every emitter with two floats that belong to
# another game's version: real files of these three games do not have them.

NiPSysEmitter : NiPSysModifier abstract
  f32     Speed
  f32     Speed Variation
  f32     Declination
  f32     Declination Variation
  f32     Planar Angle
  f32     Planar Angle Variation
  color4  Initial Color = 1.0
  f32     Initial Radius = 1.0
  f32     Radius Variation
  f32     Life Span
  f32     Life Span Variation

NiPSysVolumeEmitter : NiPSysEmitter abstract
  ptr     Emitter Object

NiPSysBoxEmitter : NiPSysVolumeEmitter
  f32     Width
  f32     Height
  f32     Depth

NiPSysCylinderEmitter : NiPSysVolumeEmitter
  f32     Radius
  f32     Height

NiPSysSphereEmitter : NiPSysVolumeEmitter
  f32     Radius

NiPSysTrailEmitter : NiPSysSphereEmitter
  f32     Trail Life Span
  f32     Trail Life Span Var
  i32     Num Trails
  f32     Gravity Force
  vec3    Gravity Dir
  f32     Turbulence
  f32     Repeat Time

BSPSysArrayEmitter : NiPSysVolumeEmitter

NiPSysMeshEmitter : NiPSysEmitter
  u32     Num Emitter Meshes
  ptr     Emitter Meshes [Num Emitter Meshes]
  u32     Initial Velocity Type
  u32     Emission Type
  vec3    Emission Axis

# ---- colliders

NiPSysCollider : NiObject abstract
  f32     Bounce = 1.0
  bool    Spawn on Collide
  bool    Die on Collide
  ref     Spawn Modifier
  ptr     Parent
  ref     Next Collider
  ptr     Collider Object

NiPSysPlanarCollider : NiPSysCollider
  f32     Width
  f32     Height
  vec3    X Axis
  vec3    Y Axis

NiPSysSphericalCollider : NiPSysCollider
  f32     Radius

# ---- controllers

NiPSysModifierCtlr : NiSingleInterpController abstract
  string  Modifier Name

NiPSysEmitterCtlr : NiPSysModifierCtlr
  ref     Visibility Interpolator

BSPSysMultiTargetEmitterCtlr : NiPSysEmitterCtlr  {fo3 sky}
  u16     Max Emitters
  ptr     Master Particle System

NiPSysModifierBoolCtlr : NiPSysModifierCtlr abstract
NiPSysModifierActiveCtlr : NiPSysModifierBoolCtlr
NiPSysModifierFloatCtlr : NiPSysModifierCtlr abstract
NiPSysEmitterDeclinationCtlr : NiPSysModifierFloatCtlr
NiPSysEmitterDeclinationVarCtlr : NiPSysModifierFloatCtlr
NiPSysEmitterInitialRadiusCtlr : NiPSysModifierFloatCtlr
NiPSysEmitterLifeSpanCtlr : NiPSysModifierFloatCtlr
NiPSysEmitterSpeedCtlr : NiPSysModifierFloatCtlr
NiPSysEmitterPlanarAngleCtlr : NiPSysModifierFloatCtlr
NiPSysEmitterPlanarAngleVarCtlr : NiPSysModifierFloatCtlr
NiPSysGravityStrengthCtlr : NiPSysModifierFloatCtlr
NiPSysFieldMagnitudeCtlr : NiPSysModifierFloatCtlr
NiPSysFieldAttenuationCtlr : NiPSysModifierFloatCtlr
NiPSysFieldMaxDistanceCtlr : NiPSysModifierFloatCtlr
NiPSysAirFieldAirFrictionCtlr : NiPSysModifierFloatCtlr
NiPSysAirFieldInheritVelocityCtlr : NiPSysModifierFloatCtlr
NiPSysAirFieldSpreadCtlr : NiPSysModifierFloatCtlr
NiPSysInitialRotSpeedCtlr : NiPSysModifierFloatCtlr
NiPSysInitialRotSpeedVarCtlr : NiPSysModifierFloatCtlr
NiPSysInitialRotAngleCtlr : NiPSysModifierFloatCtlr
NiPSysInitialRotAngleVarCtlr : NiPSysModifierFloatCtlr

NiPSysResetOnLoopCtlr : NiTimeController
NiPSysUpdateCtlr : NiTimeController

NiPSysEmitterCtlrData : NiObject
  KeyGroup<f32> Birth Rate Keys
  u32     Num Active Keys
  Key<u8> Active Keys [Num Active Keys] @ 1
)";

}  // namespace nif::schema::tables
