// Block tables: controllers, interpolators, key data, sequences. The form is described in
// tables_core.cpp.
#include "tables.h"

namespace nif::schema::tables {

// Declares, as table text, the animation block types and the structs they use: key records and key
// groups, controllers, interpolators, key data and controller sequences. The registry reads it
// together with the other texts. Version conditions in braces decide which fields and types exist
// for each game's triple, while "?" conditions and bracket counts are decided from a block's own
// earlier fields as it is walked. Key structs take their interpolation kind through ARG, so one
// declaration serves every key form. The defaults after "=" fill new blocks, and a new controller,
// sequence or spline interpolator starts with Start Time above Stop Time.
extern const std::string_view kAnimation = R"(
# ---- keys: ARG is the interpolation (1 linear, 2 quadratic, 3 TBC, 4 XYZ rotation, 5 step)

struct Key<T>
  f32     Time
  T       Value
  T       Forward                                             ? ARG == 2
  T       Backward                                            ? ARG == 2
  vec3    TBC                                                 ? ARG == 3

struct KeyGroup<T>
  u32     Num Keys
  u32     Interpolation                                       ? Num Keys != 0
  Key<T>  Keys [Num Keys] @ Interpolation

# Rotation keys of the XYZ kind keep their keys in three float groups instead.
struct QuatKey
  f32     Time                                                ? ARG != 4
  quat    Value                                               ? ARG != 4
  vec3    TBC                                                 ? ARG == 3

struct QuatTransform
  vec3    Translation
  quat    Rotation = identity
  f32     Scale = 1.0

# ---- controllers

NiTimeController : NiObject abstract
  ref     Next Controller
  u16     Flags = 76
  f32     Frequency = 1.0
  f32     Phase
  f32     Start Time = 3.402823466e+38
  f32     Stop Time = -3.402823466e+38
  ptr     Target

NiInterpController : NiTimeController abstract

NiSingleInterpController : NiInterpController abstract
  ref     Interpolator

NiKeyframeController : NiSingleInterpController
NiTransformController : NiKeyframeController

BSKeyframeController : NiKeyframeController
  ref     Data 2

struct MorphWeight
  ref     Interpolator
  f32     Weight

NiGeomMorpherController : NiInterpController
  u16     Morpher Flags
  ref     Data
  u8      Always Update
  u32     Num Interpolators
  ref     Interpolators [Num Interpolators]       {obl}
  MorphWeight Interpolator Weights [Num Interpolators] {fo3 sky}
  u32     Num Unknown Ints                        {obl}
  u32     Unknown Ints [Num Unknown Ints]         {obl}

NiMorpherController : NiInterpController
  ref     Data

NiMultiTargetTransformController : NiInterpController
  u16     Num Extra Targets
  ptr     Extra Targets [Num Extra Targets]

NiFloatInterpController : NiSingleInterpController abstract
NiAlphaController : NiFloatInterpController
NiLightDimmerController : NiFloatInterpController
NiLightIntensityController : NiFloatInterpController
BSFrustumFOVController : NiFloatInterpController
BSNiAlphaPropertyTestRefController : NiFloatInterpController
BSMaterialEmittanceMultController : NiFloatInterpController {fo3}
BSRefractionStrengthController : NiFloatInterpController {fo3}

NiFlipController : NiFloatInterpController
  u32     Texture Slot
  u32     Num Sources
  ref     Sources [Num Sources]

NiTextureTransformController : NiFloatInterpController
  bool    Shader Map
  u32     Texture Slot
  u32     Operation

NiRollController : NiSingleInterpController
  ref     Data

NiBoolInterpController : NiSingleInterpController abstract
NiVisController : NiBoolInterpController

NiPoint3InterpController : NiSingleInterpController abstract

NiMaterialColorController : NiPoint3InterpController
  u16     Target Color

NiLightColorController : NiPoint3InterpController
  u16     Target Color

NiExtraDataController : NiSingleInterpController abstract
  string  Extra Data Name

NiColorExtraDataController : NiExtraDataController
NiFloatExtraDataController : NiExtraDataController

NiFloatsExtraDataController : NiExtraDataController
  i32     Floats Extra Data Index

NiFloatsExtraDataPoint3Controller : NiExtraDataController
  i32     Floats Extra Data Index

struct NodeSet
  u32     Num Nodes
  ptr     Nodes [Num Nodes]

NiBoneLODController : NiTimeController
  u32     LOD
  u32     Num LODs
  u32     Num Node Groups
  NodeSet Node Groups [Num LODs]

NiBSBoneLODController : NiBoneLODController

NiLookAtController : NiTimeController
  u16     Look At Flags
  ptr     Look At

NiPathController : NiTimeController
  u16     Path Flags
  i32     Bank Dir = 1
  f32     Max Bank Angle
  f32     Smoothing
  i16     Follow Axis
  ref     Path Data
  ref     Percent Data

NiUVController : NiTimeController
  u16     Texture Set
  ref     Data

NiControllerManager : NiTimeController
  bool    Cumulative
  u32     Num Controller Sequences
  ref     Controller Sequences [Num Controller Sequences]
  ref     Object Palette

BSEffectShaderPropertyFloatController : NiFloatInterpController     {sky}
  u32     Controlled Variable

BSEffectShaderPropertyColorController : NiPoint3InterpController    {sky}
  u32     Controlled Color

BSLightingShaderPropertyFloatController : NiFloatInterpController   {sky}
  u32     Controlled Variable

BSLightingShaderPropertyUShortController : NiFloatInterpController  {sky}
  u32     Controlled Variable

BSLightingShaderPropertyColorController : NiPoint3InterpController  {sky}
  u32     Controlled Color

BSProceduralLightningController : NiTimeController
  ref     Generation Interpolator
  ref     Mutation Interpolator
  ref     Subdivision Interpolator
  ref     Num Branches Interpolator
  ref     Num Branches Var Interpolator
  ref     Length Interpolator
  ref     Length Var Interpolator
  ref     Width Interpolator
  ref     Arc Offset Interpolator
  u16     Subdivisions = 6
  u16     Num Branches = 1
  u16     Num Branches Variation = 1
  f32     Length = 512.0
  f32     Length Variation = 30.0
  f32     Width = 16.0
  f32     Child Width Mult = 0.75
  f32     Arc Offset = 20.0
  bool    Fade Main Bolt = 1
  bool    Fade Child Bolts = 1
  bool    Animate Arc Offset = 1
  ref     Shader Property

BSRefractionFirePeriodController : NiTimeController {fo3}
  ref     Interpolator

BSLagBoneController : NiTimeController            {sky}
  f32     Linear Velocity = 3.0
  f32     Linear Rotation = 1.0
  f32     Maximum Distance = 400.0

# ---- interpolators

NiInterpolator : NiObject abstract
NiKeyBasedInterpolator : NiInterpolator abstract

NiColorInterpolator : NiKeyBasedInterpolator
  color4  Value = -3.402823466e+38
  ref     Data

NiFloatInterpolator : NiKeyBasedInterpolator
  f32     Value = -3.402823466e+38
  ref     Data

NiTransformInterpolator : NiKeyBasedInterpolator
  QuatTransform Transform
  ref     Data

BSRotAccumTransfInterpolator : NiTransformInterpolator

NiPoint3Interpolator : NiKeyBasedInterpolator
  vec3    Value = -3.402823466e+38
  ref     Data

NiPathInterpolator : NiKeyBasedInterpolator
  u16     Flags = 3
  i32     Bank Dir = 1
  f32     Max Bank Angle
  f32     Smoothing
  i16     Follow Axis
  ref     Path Data
  ref     Percent Data

NiBoolInterpolator : NiKeyBasedInterpolator
  bool    Value = 2
  ref     Data

NiBoolTimelineInterpolator : NiBoolInterpolator

NiLookAtInterpolator : NiInterpolator
  u16     Flags
  ptr     Look At
  string  Look At Name
  QuatTransform Transform
  ref     Translation Interpolator
  ref     Roll Interpolator
  ref     Scale Interpolator

# Bit 0 of Flags: the blend is run by a controller manager and keeps no state of its own.
struct InterpBlendItem
  ref     Interpolator
  f32     Weight
  f32     Normalized Weight
  u8      Priority
  f32     Ease Spinner

NiBlendInterpolator : NiInterpolator abstract
  u8      Flags
  u8      Array Size
  f32     Weight Threshold
  u8      Interp Count                                        ? !(Flags & 1)
  u8      Single Index = 255                                  ? !(Flags & 1)
  i8      High Priority = -128                                ? !(Flags & 1)
  i8      Next High Priority = -128                           ? !(Flags & 1)
  f32     Single Time = -3.402823466e+38                      ? !(Flags & 1)
  f32     High Weights Sum = -3.402823466e+38                 ? !(Flags & 1)
  f32     Next High Weights Sum = -3.402823466e+38            ? !(Flags & 1)
  f32     High Ease Spinner = -3.402823466e+38                ? !(Flags & 1)
  InterpBlendItem Interp Array Items [Array Size]             ? !(Flags & 1)

NiBlendBoolInterpolator : NiBlendInterpolator
  u8      Value = 2

NiBlendFloatInterpolator : NiBlendInterpolator
  f32     Value = -3.402823466e+38

NiBlendPoint3Interpolator : NiBlendInterpolator
  vec3    Value = -3.402823466e+38

NiBlendTransformInterpolator : NiBlendInterpolator

NiBSplineInterpolator : NiInterpolator abstract
  f32     Start Time = 3.402823466e+38
  f32     Stop Time = -3.402823466e+38
  ref     Spline Data
  ref     Basis Data

NiBSplineFloatInterpolator : NiBSplineInterpolator abstract
  f32     Value = -3.402823466e+38
  u32     Handle = 0xFFFF

NiBSplineCompFloatInterpolator : NiBSplineFloatInterpolator
  f32     Float Offset = 3.402823466e+38
  f32     Float Half Range = 3.402823466e+38

NiBSplinePoint3Interpolator : NiBSplineInterpolator abstract
  vec3    Value = -3.402823466e+38
  u32     Handle = 0xFFFF

NiBSplineCompPoint3Interpolator : NiBSplinePoint3Interpolator
  f32     Position Offset = 3.402823466e+38
  f32     Position Half Range = 3.402823466e+38

NiBSplineTransformInterpolator : NiBSplineInterpolator
  QuatTransform Transform
  u32     Translation Handle = 0xFFFF
  u32     Rotation Handle = 0xFFFF
  u32     Scale Handle = 0xFFFF

NiBSplineCompTransformInterpolator : NiBSplineTransformInterpolator
  f32     Translation Offset = 3.402823466e+38
  f32     Translation Half Range = 3.402823466e+38
  f32     Rotation Offset = 3.402823466e+38
  f32     Rotation Half Range = 3.402823466e+38
  f32     Scale Offset = 3.402823466e+38
  f32     Scale Half Range = 3.402823466e+38

struct TreadTransform
  fixstr  Name
  QuatTransform Transform 1
  QuatTransform Transform 2

BSTreadTransfInterpolator : NiInterpolator        {fo3 sky}
  u32     Num Tread Transforms
  TreadTransform Tread Transforms [Num Tread Transforms]
  ref     Data

# ---- key data

NiBoolData : NiObject
  KeyGroup<u8> Data

NiFloatData : NiObject
  KeyGroup<f32> Data

NiColorData : NiObject
  KeyGroup<color4> Data

NiPosData : NiObject
  KeyGroup<vec3> Data

NiRotData : NiObject
  u32     Num Rotation Keys
  u32     Rotation Type                                       ? Num Rotation Keys != 0
  QuatKey Quaternion Keys [Num Rotation Keys] @ Rotation Type ? Rotation Type != 4
  KeyGroup<f32> XYZ Rotations [3]                             ? Rotation Type == 4

NiKeyframeData : NiObject
  u32     Num Rotation Keys
  u32     Rotation Type                                       ? Num Rotation Keys != 0
  QuatKey Quaternion Keys [Num Rotation Keys] @ Rotation Type ? Rotation Type != 4
  KeyGroup<f32> XYZ Rotations [3]                             ? Rotation Type == 4
  KeyGroup<vec3> Translations
  KeyGroup<f32> Scales

NiTransformData : NiKeyframeData

NiUVData : NiObject
  KeyGroup<f32> UV Groups [4]

NiVisData : NiObject
  u32     Num Keys
  Key<u8> Keys [Num Keys] @ 1

struct Morph
  string  Frame Name
  vec3    Vectors [ARG]

NiMorphData : NiObject
  u32     Num Morphs
  u32     Num Vertices
  u8      Relative Targets = 1
  Morph   Morphs [Num Morphs] @ Num Vertices

NiBSplineBasisData : NiObject
  u32     Num Control Points

NiBSplineData : NiObject
  u32     Num Float Control Points
  f32     Float Control Points [Num Float Control Points]
  u32     Num Compact Control Points
  i16     Compact Control Points [Num Compact Control Points]

# ---- sequences

struct ControlledBlock
  ref     Interpolator
  ref     Controller
  u8      Priority
  ref     String Palette                          {obl}
  u32     Node Name Offset                        {obl}
  u32     Property Type Offset                    {obl}
  u32     Controller Type Offset                  {obl}
  u32     Controller ID Offset                    {obl}
  u32     Interpolator ID Offset                  {obl}
  string  Node Name                               {fo3 sky}
  string  Property Type                           {fo3 sky}
  string  Controller Type                         {fo3 sky}
  string  Controller ID                           {fo3 sky}
  string  Interpolator ID                         {fo3 sky}

NiSequence : NiObject
  string  Name
  u32     Num Controlled Blocks
  u32     Array Grow By = 1
  ControlledBlock Controlled Blocks [Num Controlled Blocks]

NiControllerSequence : NiSequence
  f32     Weight = 1.0
  ref     Text Keys
  u32     Cycle Type
  f32     Frequency = 1.0
  f32     Start Time = 3.402823466e+38
  f32     Stop Time = -3.402823466e+38
  ptr     Manager
  string  Accum Root Name
  ref     String Palette                          {obl}
  ref     Anim Notes                              {V == 20.2.0.7 && BS >= 24 && BS <= 28}
  u16     Num Anim Note Arrays                    {V == 20.2.0.7 && BS > 28}
  ref     Anim Note Arrays [Num Anim Note Arrays] {V == 20.2.0.7 && BS > 28}

NiSequenceStreamHelper : NiObjectNET

BSAnimNote : NiObject                             {fo3 sky}
  u32     Type
  f32     Time
  u32     Arm                                                 ? Type == 1
  f32     Gain                                                ? Type == 2
  u32     State                                               ? Type == 2

BSAnimNotes : NiObject                            {fo3 sky}
  u16     Num Anim Notes
  ref     Anim Notes [Num Anim Notes]
)";

}  // namespace nif::schema::tables
