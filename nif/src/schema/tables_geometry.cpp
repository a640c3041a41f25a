// Block tables: shapes, their geometry data, skinning. The form is described in tables_core.cpp.
#include "tables.h"

namespace nif::schema::tables {

// Holds, as one raw string, the schema text for shape blocks, their geometry data, additional
// geometry streams and skinning. Each entry names a struct or block with its parent after a colon,
// and lists its fields in order as type, name, optional default, bracketed counts taken from
// earlier fields, braced version or game conditions, and trailing ? conditions. A value after @ is
// passed down as ARG: NiSkinData hands Has Vertex Weights to BoneData, so a false flag drops every
// Vertex Weights array. Example: Data Flags 0x1002 gives two UV sets plus tangents and bitangents.
extern const std::string_view kGeometry = R"(
struct NiBound
  vec3    Center
  f32     Radius

struct MaterialData
  bool    Has Shader                              {obl}
  string  Shader Name                             {obl}       ? Has Shader
  i32     Shader Extra Data                       {obl}       ? Has Shader
  u32     Num Materials                           {fo3 sky}
  fixstr  Material Name [Num Materials]           {fo3 sky}
  i32     Material Extra Data [Num Materials]     {fo3 sky}
  i32     Active Material = -1                    {fo3 sky}
  bool    Material Needs Update                   {fo3 sky}

NiGeometry : NiAVObject abstract
  ref     Data
  ref     Skin Instance
  MaterialData Material Data
  ref<NiProperty> Shader Property                 {sky}
  ref<NiProperty> Alpha Property                  {sky}

NiTriBasedGeom : NiGeometry abstract
NiTriShape : NiTriBasedGeom
NiTriStrips : NiTriBasedGeom
NiLines : NiTriBasedGeom
NiScreenElements : NiTriShape

BSLODTriShape : NiTriBasedGeom                    {sky}
  u32     LOD0 Size
  u32     LOD1 Size
  u32     LOD2 Size

struct BSGeometrySegmentData
  u8      Flags
  u32     Start Index
  u32     Num Primitives

BSSegmentedTriShape : NiTriShape                  {fo3 sky}
  u32     Num Segments
  BSGeometrySegmentData Segment [Num Segments]

# ---- geometry data

# Particle data of Bethesda 20.2 files keep the "Has" flags but no per-particle arrays: their
# vertex count is a capacity (BS Max Vertices), and every array has length Num Vertices = 0.
NiGeometryData : NiObject abstract
  i32     Group ID
  u16     Num Vertices                            {!isa(NiPSysData) || BS < 34}
  u16     BS Max Vertices                         {isa(NiPSysData) && V == 20.2.0.7 && BS >= 34}
  u8      Keep Flags
  u8      Compress Flags
  bool    Has Vertices = 1
  vec3    Vertices [Num Vertices]                             ? Has Vertices
  u16     Data Flags                              {obl}
  u16     BS Data Flags                           {fo3 sky}
  u32     Material CRC                            {sky}
  bool    Has Normals
  vec3    Normals [Num Vertices]                              ? Has Normals
  vec3    Tangents [Num Vertices]         ? Has Normals && ((Data Flags | BS Data Flags) & 4096)
  vec3    Bitangents [Num Vertices]       ? Has Normals && ((Data Flags | BS Data Flags) & 4096)
  NiBound Bounding Sphere
  bool    Has Vertex Colors
  color4  Vertex Colors [Num Vertices]                        ? Has Vertex Colors
  vec2    UV Sets [(Data Flags & 63) | (BS Data Flags & 1)][Num Vertices]
  u16     Consistency Flags
  ref     Additional Data

NiTriBasedGeomData : NiGeometryData abstract
  u16     Num Triangles

struct MatchGroup
  u16     Num Vertices
  u16     Vertex Indices [Num Vertices]

NiTriShapeData : NiTriBasedGeomData
  u32     Num Triangle Points
  bool    Has Triangles
  tri     Triangles [Num Triangles]                           ? Has Triangles
  u16     Num Match Groups
  MatchGroup Match Groups [Num Match Groups]

NiTriStripsData : NiTriBasedGeomData
  u16     Num Strips
  u16     Strip Lengths [Num Strips]
  bool    Has Points = 1
  u16     Points [Num Strips][Strip Lengths]                  ? Has Points

NiLinesData : NiGeometryData
  bool    Lines [Num Vertices]

struct ScreenPolygon
  u16     Num Vertices
  u16     Vertex Offset
  u16     Num Triangles
  u16     Triangle Offset

NiScreenElementsData : NiTriShapeData
  u16     Max Polygons
  ScreenPolygon Polygons [Max Polygons]
  u16     Polygon Indices [Max Polygons]
  u16     Polygon Grow By = 1
  u16     Num Polygons
  u16     Max Vertices
  u16     Vertices Grow By = 1
  u16     Max Indices
  u16     Indices Grow By = 1

# ---- additional geometry data

AbstractAdditionalGeometryData : NiObject abstract

struct AdditionalDataStream
  u32     Type
  u32     Unit Size
  u32     Total Size
  u32     Stride
  u32     Block Index
  u32     Block Offset
  u8      Flags = 2

# ARG is 1 in the Bethesda packed form, which adds two trailing numbers.
struct AdditionalDataBlock
  u32     Block Size
  u32     Num Blocks
  u32     Block Offsets [Num Blocks]
  u32     Num Data
  u32     Data Sizes [Num Data]
  blob    Data [Num Data][Block Size]
  u32     Shader Index                                        ? ARG == 1
  u32     Total Size                                          ? ARG == 1

struct AdditionalDataBlocks
  bool    Has Data
  AdditionalDataBlock Data Block @ ARG                        ? Has Data

NiAdditionalGeometryData : AbstractAdditionalGeometryData
  u16     Num Vertices
  u32     Num Block Infos
  AdditionalDataStream Block Infos [Num Block Infos]
  u32     Num Blocks
  AdditionalDataBlocks Blocks [Num Blocks] @ 0

BSPackedAdditionalGeometryData : AbstractAdditionalGeometryData
  u16     Num Vertices
  u32     Num Block Infos
  AdditionalDataStream Block Infos [Num Block Infos]
  u32     Num Blocks
  AdditionalDataBlocks Blocks [Num Blocks] @ 1

# ---- skinning

NiSkinInstance : NiObject
  ref     Data
  ref     Skin Partition
  ptr     Skeleton Root
  u32     Num Bones
  ptr     Bones [Num Bones]

struct BodyPartList
  u16     Part Flag = 257
  u16     Body Part

BSDismemberSkinInstance : NiSkinInstance
  u32     Num Partitions
  BodyPartList Partitions [Num Partitions]

struct NiTransform
  mat33   Rotation = identity
  vec3    Translation
  f32     Scale = 1.0

struct BoneVertData
  u16     Index
  f32     Weight

struct BoneData
  NiTransform Skin Transform
  NiBound Bounding Sphere
  u16     Num Vertices
  BoneVertData Vertex Weights [Num Vertices]                  ? ARG != 0

NiSkinData : NiObject
  NiTransform Skin Transform
  u32     Num Bones
  bool    Has Vertex Weights = 1
  BoneData Bone List [Num Bones] @ Has Vertex Weights

struct SkinPartition
  u16     Num Vertices
  u16     Num Triangles
  u16     Num Bones
  u16     Num Strips
  u16     Num Weights Per Vertex = 4
  u16     Bones [Num Bones]
  bool    Has Vertex Map
  u16     Vertex Map [Num Vertices]                           ? Has Vertex Map
  bool    Has Vertex Weights
  f32     Vertex Weights [Num Vertices][Num Weights Per Vertex] ? Has Vertex Weights
  u16     Strip Lengths [Num Strips]
  bool    Has Faces
  u16     Strips [Num Strips][Strip Lengths]                  ? Has Faces && Num Strips != 0
  tri     Triangles [Num Triangles]                           ? Has Faces && Num Strips == 0
  bool    Has Bone Indices
  u8      Bone Indices [Num Vertices][Num Weights Per Vertex] ? Has Bone Indices
  u8      LOD Level                               {sky}
  bool    Global VB                               {sky}

NiSkinPartition : NiObject
  u32     Num Partitions
  SkinPartition Partitions [Num Partitions]
)";

}  // namespace nif::schema::tables
