// Block tables: objects, nodes, properties, textures, extra data.
//
// The form of every tables_*.cpp text:
//
//   Type : Parent [abstract] [...] [{version condition}]   a block type; fields follow, indented
//   struct Name[<T>]                                       a struct used by fields; T is replaced
//                                                          by the argument of Name<arg>
//     <type> <Name> [count] [width] = default {version condition} @ arg ? condition
//
// Fields are in file order, a type's own after its parent's. Every part after the name is
// optional; "?" comes last.
// - type: u8 i8 u16 i16 u32 i32 u64 f32 hf bool (one byte); ref, ptr (i32 block index, down-
//   and up-link); ref<Type> (a link that reading a file checks points to a block of class Type);
//   string (inline before 20.1.0.3, a string-table index since), sstr (always inline: u32
//   length + bytes), fixstr (always an index); fixed runs of bytes: blob (1), vec2, vec3, vec4,
//   quat, mat22, mat33, mat34, mat44, color3, color4, bcolor3, bcolor4, tri (3 x u16), hvec2,
//   hvec3, bvec3; or a struct; "unsupported" marks a form this reader refuses (the walk stops
//   with an error there rather than misread what follows).
// - [count]: an array; [count][width]: count rows of width elements, where width is a number or
//   the name of an earlier integer array holding each row's length.
// - {version condition}: decided once per version triple, over V (header version, 20.2.0.7 is
//   a version literal), U (user version), BS (Bethesda stream version), isa(Type) (the block
//   type is Type or derives from it) and the games obl, fo3, sky ("fo3 sky" is either), whose
//   versions tables.h names.
// - ? condition, [count]: C expressions over earlier fields of the same struct or block, and
//   ARG, the value given to a struct by "@ expression". A field absent in this version counts
//   as 0. Several fields may share a name under different conditions.
// - = default: the value in a new block (integer, float, or identity for mat22/mat33/mat44/quat);
//   refs default to -1, string indices to 0xFFFFFFFF, everything else to 0.
// - "Type : Parent ..." declares only the place in the inheritance of a type we do not read.
//   " : " needs its spaces, since names may hold "::".
// A struct that is all fixed-size numbers is read as one run of bytes; one whose parts depend
// only on ARG (animation keys) is read as one run per array.
#include "tables.h"

namespace nif::schema::tables {

extern const std::string_view kCore = R"(
NiObject abstract

NiObjectNET : NiObject abstract
  u32     Shader Type                             {sky && isa(BSLightingShaderProperty)}
  string  Name
  u32     Num Extra Data List
  ref<NiExtraData> Extra Data List [Num Extra Data List]
  ref     Controller

NiAVObject : NiObjectNET abstract
  u16     Flags = 14                              {BS <= 26}
  u32     Flags = 14                              {BS > 26}
  vec3    Translation
  mat33   Rotation = identity
  f32     Scale = 1.0
  u32     Num Properties                          {BS <= 34}
  ref<NiProperty> Properties [Num Properties]     {BS <= 34}
  ref     Collision Object

# ---- nodes

NiNode : NiAVObject
  u32     Num Children
  ref<NiAVObject> Children [Num Children]
  u32     Num Effects
  ref     Effects [Num Effects]

# Also read under an Oblivion header: it adds no fields to NiNode.
BSFadeNode : NiNode
BSLeafAnimNode : NiNode
NiBone : NiNode
CsNiNode : NiNode
# Another game's node, listed here only because the format description does not limit it.
JPSJigsawNode : NiNode

BSTreeNode : NiNode
  u32     Num Bones 1
  ref     Bones 1 [Num Bones 1]
  u32     Num Bones 2
  ref     Bones [Num Bones 2]

NiBillboardNode : NiNode
  u16     Billboard Mode

NiSortAdjustNode : NiNode
  u32     Sorting Mode

NiSwitchNode : NiNode
  u16     Switch Node Flags = 3
  u32     Index

NiLODNode : NiSwitchNode
  ref     LOD Level Data

BSValueNode : NiNode                              {fo3 sky}
  u32     Value
  u8      Value Node Flags

BSOrderedNode : NiNode                            {fo3 sky}
  vec4    Alpha Sort Bound
  bool    Static Bound = 1

BSMultiBoundNode : NiNode                         {fo3 sky}
  ref     Multi Bound
  u32     Culling Mode                            {sky}

BSRangeNode : NiNode                              {fo3 sky}
  u8      Min
  u8      Max
  u8      Current

BSBlastNode : BSRangeNode                         {fo3 sky}
BSDamageStage : BSBlastNode                       {fo3 sky}
BSDebrisNode : BSRangeNode                        {fo3 sky}

struct NiPlane
  vec3    Normal
  f32     Constant

NiRoom : NiNode
  u32     Num Walls
  NiPlane Wall Planes [Num Walls]
  u32     Num In Portals
  ptr     In Portals [Num In Portals]
  u32     Num Out Portals
  ptr     Out Portals [Num Out Portals]
  u32     Num Fixtures
  ptr     Fixtures [Num Fixtures]

NiRoomGroup : NiNode
  ptr     Shell
  u32     Num Rooms
  ptr     Rooms [Num Rooms]

# ---- properties

NiProperty : NiObjectNET abstract

NiAlphaProperty : NiProperty
  u16     Flags = 4844
  u8      Threshold = 128

NiMaterialProperty : NiProperty
  color3  Ambient Color = 1.0                     {obl}
  color3  Diffuse Color = 1.0                     {obl}
  color3  Specular Color = 1.0
  color3  Emissive Color
  f32     Glossiness = 10.0
  f32     Alpha = 1.0
  f32     Emissive Mult = 1.0                     {fo3 sky}

NiDitherProperty : NiProperty
  u16     Flags

NiFogProperty : NiProperty
  u16     Flags
  f32     Fog Depth = 1.0
  color3  Fog Color

NiSpecularProperty : NiProperty
  u16     Flags

NiWireframeProperty : NiProperty
  u16     Flags

NiTransparentProperty : NiProperty
  blob    Unknown [6]

NiStencilProperty : NiProperty
  u8      Stencil Enabled                         {obl}
  u32     Stencil Function                        {obl}
  u32     Stencil Ref                             {obl}
  u32     Stencil Mask = 0xFFFFFFFF               {obl}
  u32     Fail Action                             {obl}
  u32     Z Fail Action                           {obl}
  u32     Pass Action                             {obl}
  u32     Draw Mode = 3                           {obl}
  u16     Flags = 19840                           {fo3 sky}
  u32     Stencil Ref                             {fo3 sky}
  u32     Stencil Mask = 0xFFFFFFFF               {fo3 sky}

NiVertexColorProperty : NiProperty
  u16     Flags
  u32     Vertex Mode                             {obl}
  u32     Lighting Mode                           {obl}

NiZBufferProperty : NiProperty
  u16     Flags = 3
  u32     Function = 3                            {obl}

NiShadeProperty : NiProperty
  u16     Flags = 1                               {BS <= 34}

BSShaderProperty : NiShadeProperty                {fo3 sky}
  u32     Shader Type = 1                         {BS <= 34}
  u32     Shader Flags = 0x82000000               {BS <= 34}
  u32     Shader Flags 2 = 1                      {BS <= 34}
  f32     Environment Map Scale = 1.0             {BS <= 34}

BSShaderLightingProperty : BSShaderProperty abstract {fo3}
  u32     Texture Clamp Mode = 3

BSShaderPPLightingProperty : BSShaderLightingProperty {fo3}
  ref<BSShaderTextureSet> Texture Set
  f32     Refraction Strength                     {BS > 14}
  i32     Refraction Fire Period                  {BS > 14}
  f32     Parallax Max Passes = 4.0               {BS > 24}
  f32     Parallax Scale = 1.0                    {BS > 24}

BSShaderNoLightingProperty : BSShaderLightingProperty {fo3}
  sstr    File Name
  f32     Falloff Start Angle = 1.0               {BS > 26}
  f32     Falloff Stop Angle                      {BS > 26}
  f32     Falloff Start Opacity = 1.0             {BS > 26}
  f32     Falloff Stop Opacity                    {BS > 26}

BSLightingShaderProperty : BSShaderProperty       {sky}
  u32     Shader Flags 1 = 0x82400301
  u32     Shader Flags 2 = 0x8021
  vec2    UV Offset
  vec2    UV Scale = 1.0
  ref<BSShaderTextureSet> Texture Set
  color3  Emissive Color
  f32     Emissive Multiple = 1.0
  u32     Texture Clamp Mode = 3
  f32     Alpha = 1.0
  f32     Refraction Strength
  f32     Glossiness = 80.0
  color3  Specular Color = 1.0
  f32     Specular Strength = 1.0
  f32     Lighting Effect 1 = 0.3
  f32     Lighting Effect 2 = 2.0
  f32     Environment Map Scale = 1.0                  ? Shader Type == 1
  color3  Skin Tint Color = 1.0                        ? Shader Type == 5
  color3  Hair Tint Color = 1.0                        ? Shader Type == 6
  f32     Max Passes = 4.0                             ? Shader Type == 7
  f32     Scale = 1.0                                  ? Shader Type == 7
  f32     Parallax Inner Layer Thickness = 5.0         ? Shader Type == 11
  f32     Parallax Refraction Scale = 0.25             ? Shader Type == 11
  vec2    Parallax Inner Layer Texture Scale           ? Shader Type == 11
  f32     Parallax Envmap Strength = 1.0               ? Shader Type == 11
  vec4    Sparkle Parameters                           ? Shader Type == 14
  f32     Eye Cubemap Scale = 1.3                      ? Shader Type == 16
  vec3    Left Eye Reflection Center                   ? Shader Type == 16
  vec3    Right Eye Reflection Center                  ? Shader Type == 16

BSEffectShaderProperty : BSShaderProperty         {sky}
  u32     Shader Flags 1 = 0x80000000
  u32     Shader Flags 2 = 0x20
  vec2    UV Offset
  vec2    UV Scale = 1.0
  sstr    Source Texture
  u8      Texture Clamp Mode = 3
  u8      Lighting Influence = 255
  u8      Env Map Min LOD
  u8      Unused Byte
  f32     Falloff Start Angle = 1.0
  f32     Falloff Stop Angle = 1.0
  f32     Falloff Start Opacity
  f32     Falloff Stop Opacity
  color4  Base Color = 1.0
  f32     Base Color Scale = 1.0
  f32     Soft Falloff Depth = 100.0
  sstr    Greyscale Texture

# Fallout 3 shaders that read one texture by name, and those with no fields of their own.
SkyShaderProperty : BSShaderLightingProperty      {fo3}
  sstr    File Name
  u32     Sky Object Type

TileShaderProperty : BSShaderLightingProperty     {fo3}
  sstr    File Name

TallGrassShaderProperty : BSShaderProperty        {fo3 sky}
  sstr    File Name

Lighting30ShaderProperty : BSShaderPPLightingProperty {fo3}
WaterShaderProperty : BSShaderProperty            {fo3 sky}
HairShaderProperty : BSShaderProperty             {fo3 sky}
DistantLODShaderProperty : BSShaderProperty       {fo3 sky}
BSDistantTreeShaderProperty : BSShaderProperty    {fo3 sky}
VolumetricFogShaderProperty : BSShaderProperty    {fo3 sky}

BSSkyShaderProperty : BSShaderProperty            {sky}
  u32     Shader Flags 1 = 0x80000000
  u32     Shader Flags 2 = 0x21
  vec2    UV Offset
  vec2    UV Scale = 1.0
  sstr    Source Texture
  u32     Sky Object Type

BSWaterShaderProperty : BSShaderProperty          {sky}
  u32     Shader Flags 1 = 0x80000008
  u32     Shader Flags 2 = 0x21
  vec2    UV Offset
  vec2    UV Scale = 1.0
  u32     Water Shader Flags = 0xC4

BSShaderTextureSet : NiObject
  u32     Num Textures
  sstr    Textures [Num Textures]

# ---- textures

# S: the class the source must be. Shader maps' sources are not checked.
struct TexDesc<S>
  ref<S>  Source
  u32     Clamp Mode = 3                          {obl}
  u32     Filter Mode = 2                         {obl}
  u16     Flags                                   {fo3 sky}
  u32     UV Set                                  {obl}
  bool    Has Texture Transform
  vec2    Translation                             ? Has Texture Transform
  vec2    Scale = 1.0                             ? Has Texture Transform
  f32     Rotation                                ? Has Texture Transform
  u32     Transform Method                        ? Has Texture Transform
  vec2    Center                                  ? Has Texture Transform

struct ShaderTexDesc
  bool    Has Map
  TexDesc<NiObject> Map                           ? Has Map
  u32     Map ID                                  ? Has Map

# Decals follow the bump map in Oblivion; later files put normal and parallax maps between.
NiTexturingProperty : NiProperty
  u16     Flags                                   {fo3 sky}
  u32     Apply Mode = 2                          {obl}
  u32     Texture Count = 7
  bool    Has Base Texture
  TexDesc<NiSourceTexture> Base Texture                   ? Has Base Texture
  bool    Has Dark Texture
  TexDesc<NiSourceTexture> Dark Texture                   ? Has Dark Texture
  bool    Has Detail Texture
  TexDesc<NiSourceTexture> Detail Texture                 ? Has Detail Texture
  bool    Has Gloss Texture
  TexDesc<NiSourceTexture> Gloss Texture                  ? Has Gloss Texture
  bool    Has Glow Texture
  TexDesc<NiSourceTexture> Glow Texture                   ? Has Glow Texture
  bool    Has Bump Map Texture                            ? Texture Count > 5
  TexDesc<NiSourceTexture> Bump Map Texture               ? Has Bump Map Texture
  f32     Bump Map Luma Scale                             ? Has Bump Map Texture
  f32     Bump Map Luma Offset                            ? Has Bump Map Texture
  mat22   Bump Map Matrix                                 ? Has Bump Map Texture
  bool    Has Normal Texture                  {fo3 sky}   ? Texture Count > 6
  TexDesc<NiSourceTexture> Normal Texture     {fo3 sky}   ? Has Normal Texture
  bool    Has Parallax Texture                {fo3 sky}   ? Texture Count > 7
  TexDesc<NiSourceTexture> Parallax Texture   {fo3 sky}   ? Has Parallax Texture
  f32     Parallax Offset                     {fo3 sky}   ? Has Parallax Texture
  bool    Has Decal 0 Texture                 {obl}       ? Texture Count > 6
  bool    Has Decal 0 Texture                 {fo3 sky}   ? Texture Count > 8
  TexDesc<NiSourceTexture> Decal 0 Texture                ? Has Decal 0 Texture
  bool    Has Decal 1 Texture                 {obl}       ? Texture Count > 7
  bool    Has Decal 1 Texture                 {fo3 sky}   ? Texture Count > 9
  TexDesc<NiSourceTexture> Decal 1 Texture                ? Has Decal 1 Texture
  bool    Has Decal 2 Texture                 {obl}       ? Texture Count > 8
  bool    Has Decal 2 Texture                 {fo3 sky}   ? Texture Count > 10
  TexDesc<NiSourceTexture> Decal 2 Texture                ? Has Decal 2 Texture
  bool    Has Decal 3 Texture                 {obl}       ? Texture Count > 9
  bool    Has Decal 3 Texture                 {fo3 sky}   ? Texture Count > 11
  TexDesc<NiSourceTexture> Decal 3 Texture                ? Has Decal 3 Texture
  u32     Num Shader Textures
  ShaderTexDesc Shader Textures [Num Shader Textures]

NiTexture : NiObjectNET abstract

# Texture slots of the same layout as NiTexturingProperty.
NiMultiTextureProperty : NiTexturingProperty

struct FormatPrefs
  u32     Pixel Layout = 6
  u32     Use Mipmaps = 2
  u32     Alpha Format = 3

# Use External only changes what File Name and Pixel Data mean, not the layout.
NiSourceTexture : NiTexture
  u8      Use External = 1
  string  File Name
  ref     Pixel Data
  FormatPrefs Format Prefs
  u8      Is Static = 1
  bool    Direct Render = 1
  bool    Persist Render Data                     {fo3 sky}

NiSourceCubeMap : NiSourceTexture

# ---- extra data

NiExtraData : NiObject
  string  Name

NiIntegerExtraData : NiExtraData
  u32     Integer Data

BSXFlags : NiIntegerExtraData

NiStringExtraData : NiExtraData
  string  String Data

NiBinaryExtraData : NiExtraData
  u32     Binary Data Size
  blob    Binary Data [Binary Data Size]

NiBooleanExtraData : NiExtraData
  u8      Boolean Data

NiColorExtraData : NiExtraData
  color4  Data

NiFloatExtraData : NiExtraData
  f32     Float Data

NiFloatsExtraData : NiExtraData
  u32     Num Floats
  f32     Data [Num Floats]

NiIntegersExtraData : NiExtraData
  u32     Num Integers
  u32     Data [Num Integers]

NiStringsExtraData : NiExtraData
  u32     Num Strings
  sstr    Data [Num Strings]

NiVectorExtraData : NiExtraData
  vec4    Vector Data

NiVertWeightsExtraData : NiExtraData
  u16     Num Vertices
  f32     Weight [Num Vertices]

# Text keys are linear keys whose value is a string.
NiTextKeyExtraData : NiExtraData
  u32     Num Text Keys
  Key<string> Text Keys [Num Text Keys] @ 1

BSBound : NiExtraData
  vec3    Center
  vec3    Dimensions

struct FurniturePosition
  vec3    Offset
  u16     Orientation                             {obl fo3}
  u8      Position Ref 1                          {obl fo3}
  u8      Position Ref 2                          {obl fo3}
  f32     Heading                                 {sky}
  u16     Animation Type                          {sky}
  u16     Entry Properties                        {sky}

BSFurnitureMarker : NiExtraData
  u32     Num Positions
  FurniturePosition Positions [Num Positions]

BSFurnitureMarkerNode : BSFurnitureMarker         {sky}

BSWArray : NiExtraData                            {fo3 sky}
  u32     Num Items
  i32     Items [Num Items]

struct DecalVectorArray
  u16     Num Vectors
  vec3    Points [Num Vectors]
  vec3    Normals [Num Vectors]

BSDecalPlacementVectorExtraData : NiFloatExtraData {fo3 sky}
  u16     Num Vector Blocks
  DecalVectorArray Vector Blocks [Num Vector Blocks]

BSInvMarker : NiExtraData                         {sky}
  u16     Rotation X
  u16     Rotation Y
  u16     Rotation Z
  f32     Zoom = 1.0

BSBehaviorGraphExtraData : NiExtraData            {sky}
  fixstr  Behaviour Graph File
  bool    Controls Base Skeleton

struct BoneLOD
  u32     Distance
  fixstr  Bone Name

BSBoneLODExtraData : NiExtraData                  {sky}
  u32     BoneLOD Count
  BoneLOD BoneLOD Info [BoneLOD Count]
)";

}  // namespace nif::schema::tables
