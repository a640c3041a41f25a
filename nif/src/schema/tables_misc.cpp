// Block tables: lights, cameras, effects, palettes, pixel data, level of detail, bounds and the
// rest. The form is described in tables_core.cpp.
#include "tables.h"

namespace nif::schema::tables {

// Each unindented line names a block type and its parent, and each indented line adds one field,
// read in the order listed after the parent's fields. A name in brackets, such as [Num Affected
// Nodes], is an earlier field whose value gives the array length. A value after = is what
// DefaultBytes writes into a new block. A tag in braces limits the field or type to the games it
// names. An expression after ? is a condition: the field is skipped, taking no bytes, unless it
// holds.
extern const std::string_view kMisc = R"(
# ---- lights and effects

NiDynamicEffect : NiAVObject abstract
  bool    Switch State = 1
  u32     Num Affected Nodes
  ptr     Affected Nodes [Num Affected Nodes]

NiLight : NiDynamicEffect abstract
  f32     Dimmer = 1.0
  color3  Ambient Color
  color3  Diffuse Color
  color3  Specular Color

NiAmbientLight : NiLight
NiDirectionalLight : NiLight

NiPointLight : NiLight
  f32     Constant Attenuation
  f32     Linear Attenuation = 1.0
  f32     Quadratic Attenuation

NiSpotLight : NiPointLight
  f32     Outer Spot Angle
  f32     Inner Spot Angle                        {fo3 sky}
  f32     Exponent = 1.0

NiTextureEffect : NiDynamicEffect
  mat33   Model Projection Matrix = identity
  vec3    Model Projection Translation
  u32     Texture Filtering = 2
  u32     Texture Clamping = 3
  u32     Texture Type = 2
  u32     Coordinate Generation Type = 2
  ref     Source Texture
  u8      Enable Plane
  NiPlane Plane

NiCamera : NiAVObject
  u16     Camera Flags
  f32     Frustum Left = -0.63707
  f32     Frustum Right = 0.63707
  f32     Frustum Top = 0.385714
  f32     Frustum Bottom = -0.385714
  f32     Frustum Near = 1.0
  f32     Frustum Far = 5000.0
  bool    Use Orthographic Projection
  f32     Viewport Left
  f32     Viewport Right = 1.0
  f32     Viewport Top = 1.0
  f32     Viewport Bottom
  f32     LOD Adjust = 1.0
  ref     Scene
  u32     Num Screen Polygons
  u32     Num Screen Textures

NiShadowGenerator : NiObject
  string  Name
  u16     Flags = 0x3DB
  u32     Num Shadow Casters
  ref     Shadow Casters [Num Shadow Casters]
  u32     Num Shadow Receivers
  ref     Shadow Receivers [Num Shadow Receivers]
  ptr     Target
  f32     Depth Bias
  u16     Size Hint = 1024

NiPortal : NiAVObject
  u16     Portal Flags
  u16     Plane Count
  u16     Num Vertices
  vec3    Vertices [Num Vertices]
  ptr     Adjoiner

# ---- palettes and pixel data

struct AVObject
  sstr    Name
  ptr     AV Object

NiAVObjectPalette : NiObject abstract

NiDefaultAVObjectPalette : NiAVObjectPalette
  ptr     Scene
  u32     Num Objs
  AVObject Objs [Num Objs]

# NUL-separated names; Length repeats the byte count.
NiStringPalette : NiObject
  sstr    Palette
  u32     Length

NiPalette : NiObject
  u8      Has Alpha
  u32     Num Entries = 256
  bcolor4 Palette [16]                                        ? Num Entries == 16
  bcolor4 Palette [256]                                       ? Num Entries != 16

struct PixelFormatComponent
  u32     Type
  u32     Convention
  u8      Bits Per Channel
  bool    Is Signed

NiPixelFormat : NiObject abstract
  u32     Pixel Format
  u8      Bits Per Pixel
  u32     Renderer Hint
  u32     Extra Data
  u8      Flags
  u32     Tiling
  PixelFormatComponent Channels [4]

struct MipMap
  u32     Width
  u32     Height
  u32     Offset

NiPixelData : NiPixelFormat
  ref     Palette
  u32     Num Mipmaps
  u32     Bytes Per Pixel
  MipMap  Mipmaps [Num Mipmaps]
  u32     Num Pixels
  u32     Num Faces = 1
  blob    Pixel Data [Num Pixels * Num Faces]

NiPersistentSrcTextureRendererData : NiPixelFormat
  ref     Palette
  u32     Num Mipmaps
  u32     Bytes Per Pixel
  MipMap  Mipmaps [Num Mipmaps]
  u32     Num Pixels
  u32     Pad Num Pixels                          {fo3 sky}
  u32     Num Faces
  u32     Platform
  blob    Pixel Data [Num Pixels * Num Faces]

# ---- level of detail

NiLODData : NiObject abstract

struct LODRange
  f32     Near Extent
  f32     Far Extent

NiRangeLODData : NiLODData
  vec3    LOD Center
  u32     Num LOD Levels
  LODRange LOD Levels [Num LOD Levels]

NiScreenLODData : NiLODData
  NiBound Bounding Sphere
  NiBound World Bounding Sphere
  u32     Num Proportions
  f32     Proportion Levels [Num Proportions]

# ---- bounds

BSMultiBound : NiObject                           {fo3 sky}
  ref     Data

BSMultiBoundData : NiObject                       {fo3 sky}

BSMultiBoundAABB : BSMultiBoundData               {fo3 sky}
  vec3    Position
  vec3    Extent

BSMultiBoundOBB : BSMultiBoundData                {fo3 sky}
  vec3    Center
  vec3    Size
  mat33   Rotation = identity

BSMultiBoundSphere : BSMultiBoundData             {fo3 sky}
  vec3    Center
  f32     Radius

# Collision Type: 0 sphere, 1 box, 2 capsule, 4 union, 5 half space. A union holds volumes of
# its own; a union inside that is not read.
struct BoxBV
  vec3    Center
  vec3    Axis [3]
  vec3    Extent

struct CapsuleBV
  vec3    Center
  vec3    Origin
  f32     Extent
  f32     Radius

struct HalfSpaceBV
  NiPlane Plane
  vec3    Center

struct InnerBoundingVolume
  u32     Collision Type
  NiBound Sphere                                              ? Collision Type == 0
  BoxBV   Box                                                 ? Collision Type == 1
  CapsuleBV Capsule                                           ? Collision Type == 2
  unsupported Union BV                                        ? Collision Type == 4
  HalfSpaceBV Half Space                                      ? Collision Type == 5

struct UnionBV
  u32     Num BV
  InnerBoundingVolume Bounding Volumes [Num BV]

struct BoundingVolume
  u32     Collision Type
  NiBound Sphere                                              ? Collision Type == 0
  BoxBV   Box                                                 ? Collision Type == 1
  CapsuleBV Capsule                                           ? Collision Type == 2
  UnionBV Union BV                                            ? Collision Type == 4
  HalfSpaceBV Half Space                                      ? Collision Type == 5

NiCollisionData : NiCollisionObject
  u32     Propagation Mode
  u32     Collision Mode
  u8      Use ABV
  BoundingVolume Bounding Volume                              ? Use ABV == 1

# ---- entries of another game's model manager, which the format allows in every version

MdlMan::CDataEntry : NiObject abstract
  u32     Unknown 18
  u8      Unknown 2C
  string  Name

MdlMan::CAMDataEntry : MdlMan::CDataEntry
  u32     Binary Data Size
  blob    Binary Data [Binary Data Size]

MdlMan::CAnimationDataEntry : MdlMan::CDataEntry
  u32     Num Controller Seq List
  ref     Controller Seq List [Num Controller Seq List]

MdlMan::CMeshDataEntry : MdlMan::CDataEntry
  bool    Unknown 38
  ref     Mesh Data Reference

MdlMan::CModelTemplateDataEntry : MdlMan::CDataEntry
  ref     Max Bound Extra Data
  u32     Num SubEntry List
  ref     SubEntry List [Num SubEntry List]

MdlMan::CSkeletonDataEntry : MdlMan::CDataEntry
  ref     Skeleton Data Reference

# ---- later games' types: not read here, but their class is known from their parents

BSTriShape : NiAVObject ...
BSMeshLODTriShape : BSTriShape ...
BSSubIndexTriShape : BSTriShape ...
BSDynamicTriShape : BSTriShape ...
bhkSystem : NiObject ...
bhkPhysicsSystem : bhkSystem ...
bhkRagdollSystem : bhkSystem ...
bhkNPCollisionObject : NiCollisionObject ...
BSExtraData : NiExtraData ...
BSClothExtraData : BSExtraData ...
BSCollisionQueryProxyExtraData : BSExtraData ...
BSSkin::Instance : NiObject ...
BSSkin::BoneData : NiObject ...
BSPositionData : NiExtraData ...
BSConnectPoint::Parents : NiExtraData ...
BSConnectPoint::Children : NiExtraData ...
BSEyeCenterExtraData : NiExtraData ...
BSPackedCombinedGeomDataExtra : NiExtraData ...
BSPackedCombinedSharedGeomDataExtra : NiExtraData ...
BSDistantObjectLargeRefExtraData : NiExtraData ...
BSDistantObjectExtraData : NiExtraData ...
BSDistantObjectInstancedNode : BSMultiBoundNode ...
NiLightRadiusController : NiFloatInterpController ...
)";

}  // namespace nif::schema::tables
