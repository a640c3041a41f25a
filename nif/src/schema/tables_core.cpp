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
//   and up-link); string (inline before 20.1.0.3, a string-table index since), sstr (always
//   inline: u32 length + bytes), fixstr (always an index); fixed runs of bytes: blob (1), vec2,
//   vec3, vec4, quat, mat22, mat33, mat34, mat44, color3, color4, bcolor3, bcolor4, tri (3 x u16),
//   hvec2, hvec3, bvec3; or a struct.
// - [count]: an array; [count][width]: count rows of width elements, where width is a number or
//   the name of an earlier integer array holding each row's length.
// - {version condition}: decided once per version triple, over V (header version, 20.2.0.7 is
//   a version literal), U (user version), BS (Bethesda stream version), isa(Type) (the block
//   type is Type or derives from it) and the games obl, fo3, sky ("fo3 sky" is either).
// - ? condition, [count]: C expressions over earlier fields of the same struct or block, and
//   ARG, the value given to a struct by "@ expression". A field absent in this version counts
//   as 0. Several fields may share a name under different conditions.
// - = default: the value in a new block (integer, float, or identity for mat22/mat33/mat44/quat);
//   refs default to -1, string indices to 0xFFFFFFFF, everything else to 0.
// - "Type : Parent ..." declares only the place in the inheritance of a type we do not read.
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
  ref     Extra Data List [Num Extra Data List]
  ref     Controller

NiAVObject : NiObjectNET abstract
  u16     Flags = 14                              {BS <= 26}
  u32     Flags = 14                              {BS > 26}
  vec3    Translation
  mat33   Rotation = identity
  f32     Scale = 1.0
  u32     Num Properties                          {BS <= 34}
  ref     Properties [Num Properties]             {BS <= 34}
  ref     Collision Object

# ---- nodes

NiNode : NiAVObject
  u32     Num Children
  ref     Children [Num Children]
  u32     Num Effects
  ref     Effects [Num Effects]

BSFadeNode : NiNode                               {fo3 sky}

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
  ref     Texture Set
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
  ref     Texture Set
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

BSShaderTextureSet : NiObject
  u32     Num Textures
  sstr    Textures [Num Textures]

# ---- textures

struct TexDesc
  ref     Source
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
  TexDesc Map                                     ? Has Map
  u32     Map ID                                  ? Has Map

# Decals follow the bump map in Oblivion; later files put normal and parallax maps between.
NiTexturingProperty : NiProperty
  u16     Flags                                   {fo3 sky}
  u32     Apply Mode = 2                          {obl}
  u32     Texture Count = 7
  bool    Has Base Texture
  TexDesc Base Texture                            ? Has Base Texture
  bool    Has Dark Texture
  TexDesc Dark Texture                            ? Has Dark Texture
  bool    Has Detail Texture
  TexDesc Detail Texture                          ? Has Detail Texture
  bool    Has Gloss Texture
  TexDesc Gloss Texture                           ? Has Gloss Texture
  bool    Has Glow Texture
  TexDesc Glow Texture                            ? Has Glow Texture
  bool    Has Bump Map Texture                    ? Texture Count > 5
  TexDesc Bump Map Texture                        ? Has Bump Map Texture
  f32     Bump Map Luma Scale                     ? Has Bump Map Texture
  f32     Bump Map Luma Offset                    ? Has Bump Map Texture
  mat22   Bump Map Matrix                         ? Has Bump Map Texture
  bool    Has Normal Texture          {fo3 sky}   ? Texture Count > 6
  TexDesc Normal Texture              {fo3 sky}   ? Has Normal Texture
  bool    Has Parallax Texture        {fo3 sky}   ? Texture Count > 7
  TexDesc Parallax Texture            {fo3 sky}   ? Has Parallax Texture
  f32     Parallax Offset             {fo3 sky}   ? Has Parallax Texture
  bool    Has Decal 0 Texture         {obl}       ? Texture Count > 6
  bool    Has Decal 0 Texture         {fo3 sky}   ? Texture Count > 8
  TexDesc Decal 0 Texture                         ? Has Decal 0 Texture
  bool    Has Decal 1 Texture         {obl}       ? Texture Count > 7
  bool    Has Decal 1 Texture         {fo3 sky}   ? Texture Count > 9
  TexDesc Decal 1 Texture                         ? Has Decal 1 Texture
  bool    Has Decal 2 Texture         {obl}       ? Texture Count > 8
  bool    Has Decal 2 Texture         {fo3 sky}   ? Texture Count > 10
  TexDesc Decal 2 Texture                         ? Has Decal 2 Texture
  bool    Has Decal 3 Texture         {obl}       ? Texture Count > 9
  bool    Has Decal 3 Texture         {fo3 sky}   ? Texture Count > 11
  TexDesc Decal 3 Texture                         ? Has Decal 3 Texture
  u32     Num Shader Textures
  ShaderTexDesc Shader Textures [Num Shader Textures]

NiTexture : NiObjectNET abstract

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

# ---- extra data

NiExtraData : NiObject
  string  Name

NiIntegerExtraData : NiExtraData
  u32     Integer Data

BSXFlags : NiIntegerExtraData

NiStringExtraData : NiExtraData
  string  String Data
)";

}  // namespace nif::schema::tables
