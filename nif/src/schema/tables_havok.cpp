// Block tables: Havok collision objects, bodies, shapes, constraints and actions. The form is
// described in tables_core.cpp.
#include "tables.h"

namespace nif::schema::tables {

// Holds, as one raw string, the schema text for Havok collision objects, world objects, rigid
// bodies, actions, constraints, shapes and ragdoll data, in the same form as the geometry tables.
// Braced conditions on BS pick layouts: bhkRigidBody reads RigidBodyInfoFO3 up to BS 34 and
// RigidBodyInfoSky from BS 83, and each constraint info struct lists its vectors in one order up
// to BS 16 and another above it, adding a ConstraintMotor only above. Type fields choose one
// member, as in ConstraintMotor 1 to 3 and WrappedConstraintData 0 to 13. Example: Num Pivots 4
// gives two BallAndSocketInfo entries.
extern const std::string_view kHavok = R"(
# ---- collision objects

NiCollisionObject : NiObject
  ptr     Target

bhkNiCollisionObject : NiCollisionObject abstract
  u16     Flags = 1
  ref     Body

bhkCollisionObject : bhkNiCollisionObject
bhkPCollisionObject : bhkNiCollisionObject
bhkSPCollisionObject : bhkPCollisionObject

bhkBlendCollisionObject : bhkCollisionObject
  f32     Heir Gain = 1.0
  f32     Vel Gain = 1.0

bhkBlendController : NiTimeController
  u32     Keys

# ---- shared parts; the layer number means a different list in each game

struct HavokFilter
  u8      Layer
  u8      Flags
  u16     Group

struct HavokMaterial
  u32     Material

struct bhkWorldObjCInfoProperty
  u32     Data
  u32     Size
  u32     Capacity and Flags = 0x80000000

struct bhkWorldObjectCInfo
  blob    Unused 01 [4]
  u8      Broad Phase Type = 1
  blob    Unused 02 [3]
  bhkWorldObjCInfoProperty Property

struct hkAabb
  vec4    Min
  vec4    Max

struct bhkEntityCInfo
  u8      Collision Response = 1
  u8      Unused 01
  u16     Process Contact Callback Delay = 0xFFFF

# ---- world objects

bhkRefObject : NiObject abstract
bhkSerializable : bhkRefObject abstract

bhkWorldObject : bhkSerializable abstract
  ref     Shape
  HavokFilter Havok Filter
  bhkWorldObjectCInfo World Object Info

bhkPhantom : bhkWorldObject abstract

bhkAabbPhantom : bhkPhantom
  blob    Unused 01 [8]
  hkAabb  AABB

bhkShapePhantom : bhkPhantom abstract

bhkSimpleShapePhantom : bhkShapePhantom
  blob    Unused 01 [8]
  mat44   Transform = identity

bhkEntity : bhkWorldObject abstract
  bhkEntityCInfo Entity Info

# hkQuaternion stores w last.
struct RigidBodyInfoFO3
  blob    Unused 01 [4]
  HavokFilter Havok Filter
  blob    Unused 02 [4]
  u8      Collision Response = 1
  u8      Unused 03
  u16     Process Contact Callback Delay = 0xFFFF
  blob    Unused 04 [4]
  vec4    Translation
  vec4    Rotation
  vec4    Linear Velocity
  vec4    Angular Velocity
  vec4    Inertia Tensor [3]
  vec4    Center
  f32     Mass = 1.0
  f32     Linear Damping = 0.1
  f32     Angular Damping = 0.05
  f32     Friction = 0.5
  f32     Restitution = 0.4
  f32     Max Linear Velocity = 104.4
  f32     Max Angular Velocity = 31.57
  f32     Penetration Depth = 0.15
  u8      Motion System = 1
  u8      Deactivator Type = 1
  u8      Solver Deactivation = 1
  u8      Quality Type = 1
  blob    Unused 05 [12]

struct RigidBodyInfoSky
  blob    Unused 01 [4]
  HavokFilter Havok Filter
  blob    Unused 02 [4]
  u32     Unknown Int 1
  u8      Collision Response = 1
  u8      Unused 03
  u16     Process Contact Callback Delay = 0xFFFF
  vec4    Translation
  vec4    Rotation
  vec4    Linear Velocity
  vec4    Angular Velocity
  vec4    Inertia Tensor [3]
  vec4    Center
  f32     Mass = 1.0
  f32     Linear Damping = 0.1
  f32     Angular Damping = 0.05
  f32     Time Factor = 1.0
  f32     Gravity Factor = 1.0
  f32     Friction = 0.5
  f32     Rolling Friction Multiplier
  f32     Restitution = 0.4
  f32     Max Linear Velocity = 104.4
  f32     Max Angular Velocity = 31.57
  f32     Penetration Depth = 0.15
  u8      Motion System = 1
  u8      Deactivator Type = 1
  u8      Solver Deactivation = 1
  u8      Quality Type = 1
  u8      Auto Remove Level
  u8      Response Modifier Flags
  u8      Num Shape Keys in Contact Point = 3
  bool    Force Collided Onto PPU
  blob    Unused 04 [12]

bhkRigidBody : bhkEntity
  RigidBodyInfoFO3 Rigid Body Info                {BS <= 34}
  RigidBodyInfoSky Rigid Body Info                {BS >= 83}
  u32     Num Constraints
  ref     Constraints [Num Constraints]
  u32     Body Flags                              {BS < 76}
  u16     Body Flags                              {BS >= 76}

bhkRigidBodyT : bhkRigidBody

# ---- actions

bhkAction : bhkSerializable abstract

bhkUnaryAction : bhkAction abstract
  ptr     Entity
  blob    Unused 01 [8]

bhkBinaryAction : bhkAction abstract
  ptr     Entity A
  ptr     Entity B
  blob    Unused 01 [8]

bhkOrientHingedBodyAction : bhkUnaryAction
  blob    Unused 02 [8]
  vec4    Hinge Axis LS
  vec4    Forward LS
  f32     Strength = 1.0
  f32     Damping = 0.1
  blob    Unused 03 [8]

bhkLiquidAction : bhkAction                       {fo3 sky}
  blob    Unused 01 [12]
  f32     Initial Stick Force = 25.0
  f32     Stick Strength = 100.0
  f32     Neighbor Distance = 128.0
  f32     Neighbor Strength = 500.0

# ---- constraints: up to BS 16 the vectors come in an older order, and no motor follows

struct bhkConstraintCInfo
  u32     Num Entities = 2
  ptr     Entity A
  ptr     Entity B
  u32     Priority = 1

struct PositionMotor
  f32     Min Force = -1000000.0
  f32     Max Force = 1000000.0
  f32     Tau = 0.8
  f32     Damping = 1.0
  f32     Proportional Recovery Velocity = 2.0
  f32     Constant Recovery Velocity = 1.0
  bool    Motor Enabled

struct VelocityMotor
  f32     Min Force = -1000000.0
  f32     Max Force = 1000000.0
  f32     Tau
  f32     Target Velocity
  bool    Use Velocity Target
  bool    Motor Enabled

struct SpringDamperMotor
  f32     Min Force = -1000000.0
  f32     Max Force = 1000000.0
  f32     Spring Constant
  f32     Spring Damping
  bool    Motor Enabled

struct ConstraintMotor
  u8      Type
  PositionMotor Position Motor                                ? Type == 1
  VelocityMotor Velocity Motor                                ? Type == 2
  SpringDamperMotor Spring Damper Motor                       ? Type == 3

struct BallAndSocketInfo
  vec4    Pivot A
  vec4    Pivot B

struct HingeInfo
  vec4    Pivot A                                 {BS <= 16}
  vec4    Perp Axis In A1                         {BS <= 16}
  vec4    Perp Axis In A2                         {BS <= 16}
  vec4    Pivot B                                 {BS <= 16}
  vec4    Axis B                                  {BS <= 16}
  vec4    Axis A                                  {BS > 16}
  vec4    Perp Axis In A1                         {BS > 16}
  vec4    Perp Axis In A2                         {BS > 16}
  vec4    Pivot A                                 {BS > 16}
  vec4    Axis B                                  {BS > 16}
  vec4    Perp Axis In B1                         {BS > 16}
  vec4    Perp Axis In B2                         {BS > 16}
  vec4    Pivot B                                 {BS > 16}

struct LimitedHingeInfo
  vec4    Pivot A                                 {BS <= 16}
  vec4    Axis A                                  {BS <= 16}
  vec4    Perp Axis In A1                         {BS <= 16}
  vec4    Perp Axis In A2                         {BS <= 16}
  vec4    Pivot B                                 {BS <= 16}
  vec4    Axis B                                  {BS <= 16}
  vec4    Perp Axis In B2                         {BS <= 16}
  vec4    Axis A                                  {BS > 16}
  vec4    Perp Axis In A1                         {BS > 16}
  vec4    Perp Axis In A2                         {BS > 16}
  vec4    Pivot A                                 {BS > 16}
  vec4    Axis B                                  {BS > 16}
  vec4    Perp Axis In B1                         {BS > 16}
  vec4    Perp Axis In B2                         {BS > 16}
  vec4    Pivot B                                 {BS > 16}
  f32     Min Angle
  f32     Max Angle
  f32     Max Friction
  ConstraintMotor Motor                           {BS > 16}

struct PrismaticInfo
  vec4    Pivot A                                 {BS <= 16}
  vec4    Rotation A                              {BS <= 16}
  vec4    Plane A                                 {BS <= 16}
  vec4    Sliding A                               {BS <= 16}
  vec4    Sliding B                               {BS <= 16}
  vec4    Pivot B                                 {BS <= 16}
  vec4    Rotation B                              {BS <= 16}
  vec4    Plane B                                 {BS <= 16}
  vec4    Sliding A                               {BS > 16}
  vec4    Rotation A                              {BS > 16}
  vec4    Plane A                                 {BS > 16}
  vec4    Pivot A                                 {BS > 16}
  vec4    Sliding B                               {BS > 16}
  vec4    Rotation B                              {BS > 16}
  vec4    Plane B                                 {BS > 16}
  vec4    Pivot B                                 {BS > 16}
  f32     Min Distance
  f32     Max Distance
  f32     Friction
  ConstraintMotor Motor                           {BS > 16}

struct RagdollInfo
  vec4    Pivot A                                 {BS <= 16}
  vec4    Plane A                                 {BS <= 16}
  vec4    Twist A                                 {BS <= 16}
  vec4    Pivot B                                 {BS <= 16}
  vec4    Plane B                                 {BS <= 16}
  vec4    Twist B                                 {BS <= 16}
  vec4    Twist A                                 {BS > 16}
  vec4    Plane A                                 {BS > 16}
  vec4    Motor A                                 {BS > 16}
  vec4    Pivot A                                 {BS > 16}
  vec4    Twist B                                 {BS > 16}
  vec4    Plane B                                 {BS > 16}
  vec4    Motor B                                 {BS > 16}
  vec4    Pivot B                                 {BS > 16}
  f32     Cone Max Angle
  f32     Plane Min Angle
  f32     Plane Max Angle
  f32     Twist Min Angle
  f32     Twist Max Angle
  f32     Max Friction
  ConstraintMotor Motor                           {BS > 16}

struct StiffSpringInfo
  vec4    Pivot A
  vec4    Pivot B
  f32     Length

# Type: 0 ball and socket, 1 hinge, 2 limited hinge, 6 prismatic, 7 ragdoll, 8 stiff spring,
# 13 malleable.
struct MalleableInfo
  u32     Type
  bhkConstraintCInfo Constraint Info
  BallAndSocketInfo Ball and Socket                           ? Type == 0
  HingeInfo Hinge                                             ? Type == 1
  LimitedHingeInfo Limited Hinge                              ? Type == 2
  PrismaticInfo Prismatic                                     ? Type == 6
  RagdollInfo Ragdoll                                         ? Type == 7
  StiffSpringInfo Stiff Spring                                ? Type == 8
  f32     Tau                                     {obl}
  f32     Damping                                 {obl}
  f32     Strength                                {fo3 sky}

struct WrappedConstraintData
  u32     Type
  bhkConstraintCInfo Constraint Info
  BallAndSocketInfo Ball and Socket                           ? Type == 0
  HingeInfo Hinge                                             ? Type == 1
  LimitedHingeInfo Limited Hinge                              ? Type == 2
  PrismaticInfo Prismatic                                     ? Type == 6
  RagdollInfo Ragdoll                                         ? Type == 7
  StiffSpringInfo Stiff Spring                                ? Type == 8
  MalleableInfo Malleable                                     ? Type == 13

bhkConstraint : bhkSerializable abstract
  bhkConstraintCInfo Constraint Info

bhkBallAndSocketConstraint : bhkConstraint
  BallAndSocketInfo Constraint

bhkHingeConstraint : bhkConstraint
  HingeInfo Constraint

bhkLimitedHingeConstraint : bhkConstraint
  LimitedHingeInfo Constraint

bhkPrismaticConstraint : bhkConstraint
  PrismaticInfo Constraint

bhkRagdollConstraint : bhkConstraint
  RagdollInfo Constraint

bhkStiffSpringConstraint : bhkConstraint
  StiffSpringInfo Constraint

bhkMalleableConstraint : bhkConstraint
  MalleableInfo Constraint

bhkBreakableConstraint : bhkConstraint
  WrappedConstraintData Constraint Data
  f32     Threshold
  bool    Remove When Broken

struct ConstraintChainInfo
  u32     Num Chained Entities
  ptr     Chained Entities [Num Chained Entities]
  bhkConstraintCInfo Constraint Info

bhkBallSocketConstraintChain : bhkSerializable
  u32     Num Pivots
  BallAndSocketInfo Pivots [Num Pivots / 2]
  f32     Tau = 1.0
  f32     Damping = 0.6
  f32     Constraint Force Mixing = 1.1920929e-08
  f32     Max Error Distance = 0.1
  ConstraintChainInfo Constraint Chain Info

# ---- shapes

bhkShape : bhkSerializable abstract

bhkTransformShape : bhkShape
  ref     Shape
  HavokMaterial Material
  f32     Radius
  blob    Unused 01 [8]
  mat44   Transform = identity

bhkConvexShapeBase : bhkShape abstract

bhkSphereRepShape : bhkConvexShapeBase abstract
  HavokMaterial Material

bhkConvexShape : bhkSphereRepShape abstract
  f32     Radius = 0.05

bhkSphereShape : bhkConvexShape

bhkCylinderShape : bhkConvexShape
  blob    Unused 01 [8]
  vec4    Vertex A
  vec4    Vertex B
  f32     Cylinder Radius
  blob    Unused 02 [12]

bhkCapsuleShape : bhkConvexShape
  blob    Unused 01 [8]
  vec3    First Point
  f32     Radius 1
  vec3    Second Point
  f32     Radius 2

bhkBoxShape : bhkConvexShape
  blob    Unused 01 [8]
  vec3    Dimensions
  f32     Unused Float

bhkConvexVerticesShape : bhkConvexShape
  bhkWorldObjCInfoProperty Vertices Property
  bhkWorldObjCInfoProperty Normals Property
  u32     Num Vertices
  vec4    Vertices [Num Vertices]
  u32     Num Normals
  vec4    Normals [Num Normals]

bhkConvexTransformShape : bhkConvexShapeBase
  ref     Shape
  HavokMaterial Material
  f32     Radius
  blob    Unused 01 [8]
  mat44   Transform = identity

bhkConvexListShape : bhkConvexShapeBase           {fo3}
  u32     Num Sub Shapes
  ref     Sub Shapes [Num Sub Shapes]
  HavokMaterial Material
  f32     Radius
  u32     Unknown Int 1
  f32     Unknown Float 1
  bhkWorldObjCInfoProperty Child Shape Property
  bool    Use Cached AABB
  f32     Closest Point Min Distance

bhkMultiSphereShape : bhkSphereRepShape
  bhkWorldObjCInfoProperty Shape Property
  u32     Num Spheres
  NiBound Spheres [Num Spheres]

bhkHeightFieldShape : bhkShape abstract
  HavokMaterial Material

bhkPlaneShape : bhkHeightFieldShape
  blob    Unused 01 [12]
  vec3    Plane Normal
  f32     Plane Constant
  vec4    AABB Half Extents
  vec4    AABB Center

bhkBvTreeShape : bhkShape abstract
  ref     Shape

struct MoppCode
  u32     Data Size
  vec4    Offset
  u8      Build Type                              {sky}
  blob    Data [Data Size]

bhkMoppBvTreeShape : bhkBvTreeShape
  blob    Unused 01 [12]
  f32     Scale = 1.0
  MoppCode MOPP Code

bhkShapeCollection : bhkShape abstract

bhkListShape : bhkShapeCollection
  u32     Num Sub Shapes
  ref     Sub Shapes [Num Sub Shapes]
  HavokMaterial Material
  bhkWorldObjCInfoProperty Child Shape Property
  bhkWorldObjCInfoProperty Child Filter Property
  u32     Num Filters
  HavokFilter Filters [Num Filters]

struct hkSubPartData
  HavokFilter Havok Filter
  u32     Num Vertices
  HavokMaterial Material

# Oblivion keeps the sub-shapes here; later files keep them in the data block.
bhkPackedNiTriStripsShape : bhkShapeCollection
  u16     Num Sub Shapes                          {obl}
  hkSubPartData Sub Shapes [Num Sub Shapes]       {obl}
  u32     User Data
  blob    Unused 01 [4]
  f32     Radius = 0.1
  blob    Unused 02 [4]
  vec4    Scale = 1.0
  f32     Radius Copy = 0.1
  vec4    Scale Copy = 1.0
  ref     Data

struct TriangleData
  tri     Triangle
  u16     Welding Info
  vec3    Normal                                  {obl}

hkPackedNiTriStripsData : bhkShapeCollection
  u32     Num Triangles
  TriangleData Triangles [Num Triangles]
  u32     Num Vertices
  bool    Compressed                              {fo3 sky}
  vec3    Vertices [Num Vertices]                             ? Compressed == 0
  hvec3   Compressed Vertices [Num Vertices]                  ? Compressed != 0
  u16     Num Sub Shapes                          {fo3 sky}
  hkSubPartData Sub Shapes [Num Sub Shapes]       {fo3 sky}

bhkNiTriStripsShape : bhkShapeCollection
  HavokMaterial Material
  f32     Radius = 0.1
  blob    Unused 01 [20]
  u32     Grow By = 1
  vec4    Scale = 1.0
  u32     Num Strips Data
  ref     Strips Data [Num Strips Data]
  u32     Num Filters
  HavokFilter Filters [Num Filters]

struct bhkMeshMaterial
  u32     Material
  HavokFilter Filter

struct bhkQsTransform
  vec4    Translation
  vec4    Rotation

struct bhkCMSBigTri
  tri     Triangle
  u32     Material
  u16     Welding Info

struct bhkCMSChunk
  vec4    Translation
  u32     Material Index
  u16     Reference = 0xFFFF
  u16     Transform Index
  u32     Num Vertices
  tri     Vertices [Num Vertices / 3]
  u32     Num Indices
  u16     Indices [Num Indices]
  u32     Num Strips
  u16     Strips [Num Strips]
  u32     Num Welding Info
  u16     Welding Info [Num Welding Info]

bhkCompressedMeshShape : bhkShape                 {sky}
  ptr     Target
  u32     User Data
  f32     Radius = 0.005
  f32     Unknown Float 1
  vec4    Scale = 1.0
  f32     Radius Copy = 0.005
  vec4    Scale Copy = 1.0
  ref     Data

bhkCompressedMeshShapeData : bhkRefObject         {sky}
  u32     Bits Per Index = 17
  u32     Bits Per W Index = 18
  u32     Mask W Index = 0x3FFFF
  u32     Mask Index = 0x1FFFF
  f32     Error = 0.001
  hkAabb  AABB
  u8      Welding Type
  u8      Material Type = 1
  u32     Num Materials 32
  u32     Materials 32 [Num Materials 32]
  u32     Num Materials 16
  u32     Materials 16 [Num Materials 16]
  u32     Num Materials 8
  u32     Materials 8 [Num Materials 8]
  u32     Num Materials
  bhkMeshMaterial Chunk Materials [Num Materials]
  u32     Num Named Materials
  u32     Num Transforms
  bhkQsTransform Chunk Transforms [Num Transforms]
  u32     Num Big Verts
  vec4    Big Verts [Num Big Verts]
  u32     Num Big Tris
  bhkCMSBigTri Big Tris [Num Big Tris]
  u32     Num Chunks
  bhkCMSChunk Chunks [Num Chunks]
  u32     Num Convex Piece A

# ---- ragdoll templates and poses

struct BoneTransform
  vec3    Translation
  vec4    Rotation
  vec3    Scale

struct BonePose
  u32     Num Transforms
  BoneTransform Transforms [Num Transforms]

bhkPoseArray : NiObject                           {fo3 sky}
  u32     Num Bones
  fixstr  Bones [Num Bones]
  u32     Num Poses
  BonePose Poses [Num Poses]

bhkRagdollTemplate : NiExtraData                  {fo3 sky}
  u32     Num Bones
  ref     Bones [Num Bones]

bhkRagdollTemplateData : NiObject                 {fo3 sky}
  fixstr  Name
  f32     Mass = 9.0
  f32     Restitution = 0.8
  f32     Friction = 0.3
  f32     Radius = 1.0
  HavokMaterial Material
  u32     Num Constraints
  WrappedConstraintData Constraint [Num Constraints]
)";

}  // namespace nif::schema::tables
