// Block layouts that no corpus file shows (Oblivion particle systems above all), built by hand
// from the format's facts, and what a walk does with bytes that do not fit.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "schema/schema.h"

namespace nif::schema {
namespace {

// Little-endian bytes of a block under construction.
struct Bytes {
  std::vector<uint8_t> b;
  Bytes& u8(uint8_t v) {
    b.push_back(v);
    return *this;
  }
  Bytes& u16(uint16_t v) { return raw(&v, 2); }
  Bytes& u32(uint32_t v) { return raw(&v, 4); }
  Bytes& i32(int32_t v) { return raw(&v, 4); }
  Bytes& f32(float v) { return raw(&v, 4); }
  Bytes& zeros(size_t n) {
    b.insert(b.end(), n, 0);
    return *this;
  }
  Bytes& str(const std::string& s) {
    u32(static_cast<uint32_t>(s.size()));
    b.insert(b.end(), s.begin(), s.end());
    return *this;
  }
  Bytes& raw(const void* p, size_t n) {
    const uint8_t* c = static_cast<const uint8_t*>(p);
    b.insert(b.end(), c, c + n);
    return *this;
  }
};

const Layout& LayoutOf(const Version& v, const char* type) {
  const Layout* layout = Schema::For(v).Find(type);
  if (!layout) throw std::runtime_error(std::string("no layout for ") + type);
  return *layout;
}

size_t WalkAll(const Version& v, const char* type, const std::vector<uint8_t>& bytes,
               std::vector<FieldLoc>* fields = nullptr) {
  return Walk(LayoutOf(v, type), bytes.data(), bytes.size(), fields);
}

const FieldLoc* Find(const std::vector<FieldLoc>& fields, const char* path, int nth = 0) {
  const uint32_t id = FieldId(path);
  for (const FieldLoc& f : fields)
    if (f.id == id && nth-- == 0) return &f;
  return nullptr;
}

// Expects the field at path among fields: count elements of kind, elem_size bytes each.
void ExpectArray(const std::vector<FieldLoc>& fields, const char* path, Kind kind, uint32_t count,
                 uint8_t elem_size) {
  const FieldLoc* f = Find(fields, path);
  ASSERT_NE(f, nullptr) << path;
  EXPECT_EQ(f->kind, kind) << path;
  EXPECT_EQ(f->count, count) << path;
  EXPECT_EQ(f->elem_size, elem_size) << path;
}

// NiPSysModifier in Oblivion: inline name, order, target, active.
Bytes Modifier(const std::string& name = "Mod") {
  Bytes m;
  m.str(name).u32(0).i32(-1).u8(1);
  return m;
}

// The emitter fields every emitter shares: 6 floats, a color, 4 floats.
constexpr size_t kEmitterBytes = 6 * 4 + 16 + 4 * 4;

struct OwnSize {
  const char* type;
  size_t own;  // bytes after the NiPSysModifier part, all counts zero
};

// Every emitter ends where its own fields end: the two floats that the format description adds
// to every emitter are not in these games' files.
TEST(SchemaParticles, ModifiersAndEmittersOfOblivionHaveTheirOwnSize) {
  const OwnSize cases[] = {
      {"NiPSysBoxEmitter", kEmitterBytes + 4 + 12},
      {"NiPSysSphereEmitter", kEmitterBytes + 4 + 4},
      {"NiPSysCylinderEmitter", kEmitterBytes + 4 + 8},
      {"BSPSysArrayEmitter", kEmitterBytes + 4},
      {"NiPSysTrailEmitter", kEmitterBytes + 4 + 4 + 4 + 4 + 4 + 4 + 12 + 4 + 4},
      {"NiPSysMeshEmitter", kEmitterBytes + 4 + 4 + 4 + 12},
      {"NiPSysAgeDeathModifier", 1 + 4},
      {"NiPSysBombModifier", 4 + 12 + 4 + 4 + 4 + 4},
      {"NiPSysBoundUpdateModifier", 2},
      {"NiPSysColliderManager", 4},
      {"NiPSysColorModifier", 4},
      {"NiPSysDragModifier", 4 + 12 + 4 + 4 + 4},
      {"NiPSysGravityModifier", 4 + 12 + 4 + 4 + 4 + 4 + 4},
      {"NiPSysGrowFadeModifier", 4 + 2 + 4 + 2},
      {"NiPSysMeshUpdateModifier", 4},
      {"NiPSysPositionModifier", 0},
      {"NiPSysRotationModifier", 4 * 4 + 1 + 1 + 12},
      {"NiPSysSpawnModifier", 2 + 4 + 2 + 2 + 4 * 4},
      {"NiPSysVortexFieldModifier", 4 + 4 + 4 + 1 + 4 + 12},
      {"NiPSysAirFieldModifier", 4 + 4 + 4 + 1 + 4 + 12 + 4 + 4 + 1 + 1 + 1 + 4},
      {"NiPSysDragFieldModifier", 17 + 1 + 12},
      {"NiPSysRadialFieldModifier", 17 + 4},
      {"NiPSysTurbulenceFieldModifier", 17 + 4},
      {"BSPSysHavokUpdateModifier", 4 + 4},
      {"BSPSysRecycleBoundModifier", 12 + 12 + 4},
      {"BSPSysSubTexModifier", 7 * 4},
      {"BSPSysLODModifier", 4 * 4},
      {"BSPSysScaleModifier", 4},
      {"BSPSysInheritVelocityModifier", 4 + 3 * 4},
      {"BSParentVelocityModifier", 4},
      {"BSWindModifier", 4},
  };
  for (const OwnSize& c : cases) {
    Bytes b = Modifier();
    b.zeros(c.own);
    EXPECT_EQ(WalkAll(kOblivion, c.type, b.b), b.b.size()) << c.type;
  }
}

TEST(SchemaParticles, EmittersInLaterGamesHaveNoTrailingFloatsEither) {
  for (const Version& v : {kFallout3, kSkyrim}) {
    Bytes b;
    b.u32(0).u32(0).i32(-1).u8(1).zeros(kEmitterBytes + 4 + 12);  // name index first
    EXPECT_EQ(WalkAll(v, "NiPSysBoxEmitter", b.b), b.b.size());
  }
}

// NiGeometryData through NiPSysData in Oblivion, with two particles and every array present.
Bytes OblivionParticleData(uint16_t particles) {
  Bytes b;
  b.i32(0).u16(particles).u8(0).u8(0);
  b.u8(1).zeros(12 * particles);  // vertices
  b.u16(1);                       // data flags: one UV set
  b.u8(1).zeros(12 * particles);  // normals (no tangents: bit 12 clear)
  b.zeros(16);                    // bounding sphere
  b.u8(1).zeros(16 * particles);  // vertex colors
  b.zeros(8 * particles);         // one UV set
  b.u16(0).i32(-1);               // consistency, additional data
  b.u8(1).zeros(4 * particles);   // radii
  b.u16(particles);               // active
  b.u8(1).zeros(4 * particles);   // sizes
  b.u8(1).zeros(16 * particles);  // rotations
  b.u8(1).zeros(4 * particles);   // rotation angles
  b.u8(1).zeros(12 * particles);  // rotation axes
  b.zeros(28 * particles);        // particle info
  b.u8(1).zeros(4 * particles);   // rotation speeds
  b.u16(0).u16(0);                // added particles
  return b;
}

TEST(SchemaParticles, OblivionParticleDataHasEveryPerParticleArray) {
  Bytes b = OblivionParticleData(2);
  std::vector<FieldLoc> fields;
  ASSERT_EQ(WalkAll(kOblivion, "NiPSysData", b.b, &fields), b.b.size());
  ExpectArray(fields, "Particle Info", Kind::Bytes, 2, 28);

  Bytes mesh = OblivionParticleData(1);
  mesh.u32(16).u8(1).u32(2).u32(7).u32(9).i32(-1);
  EXPECT_EQ(WalkAll(kOblivion, "NiMeshPSysData", mesh.b), mesh.b.size());
}

TEST(SchemaParticles, BethesdaParticleDataKeepsFlagsButNoArrays) {
  Bytes b;
  b.i32(0).u16(500).u8(0).u8(0);  // BS Max Vertices is a capacity, not a count
  b.u8(1);                        // has vertices, yet none follow
  b.u16(1);                       // BS data flags
  b.u32(0);                       // material CRC (Skyrim)
  b.u8(1).zeros(16).u8(1);        // has normals, bound, has colors
  b.u16(0).i32(-1);
  b.u8(1).u16(0).u8(1).u8(1).u8(1).u8(1);  // has radii .. rotation axes
  b.u8(1);                                 // has texture indices
  b.u32(2).zeros(2 * 16);                  // subtexture offsets
  b.f32(1).u16(0).f32(0).f32(0).f32(0);    // aspect
  b.u8(1);                                 // has rotation speeds
  EXPECT_EQ(WalkAll(kSkyrim, "NiPSysData", b.b), b.b.size());
}

TEST(SchemaParticles, ParticleSystemAndEmitterControllerData) {
  Bytes sys;
  sys.str("Sparks").u32(0).i32(-1);                         // NiObjectNET
  sys.u16(14).zeros(12 + 36).f32(1).u32(1).i32(3).i32(-1);  // NiAVObject
  sys.i32(5).i32(-1).u8(0);                                 // data, skin, no shader
  sys.u8(1).u32(2).i32(6).i32(7);                           // world space, modifiers
  std::vector<FieldLoc> fields;
  ASSERT_EQ(WalkAll(kOblivion, "NiParticleSystem", sys.b, &fields), sys.b.size());
  ExpectArray(fields, "Modifiers", Kind::Ref, 2, 4);

  Bytes data;
  data.u32(2).u32(2).zeros(2 * 16);  // birth rate: two quadratic float keys
  data.u32(3).zeros(3 * 5);          // active keys: linear byte keys
  ASSERT_EQ(WalkAll(kOblivion, "NiPSysEmitterCtlrData", data.b, &fields), data.b.size());
  ExpectArray(fields, "Active Keys", Kind::Bytes, 3, 5);
}

// A key's size follows the group's interpolation; XYZ rotations are three float groups.
TEST(SchemaKeys, KeySizeFollowsInterpolation) {
  struct Case {
    uint32_t interpolation;
    size_t key_bytes;
  } cases[] = {{1, 8}, {2, 16}, {3, 20}, {5, 8}};
  for (const Case& c : cases) {
    Bytes b;
    b.u32(3).u32(c.interpolation).zeros(3 * c.key_bytes);
    EXPECT_EQ(WalkAll(kOblivion, "NiFloatData", b.b), b.b.size()) << c.interpolation;
  }
  Bytes keyframes;
  keyframes.u32(2).u32(4);                                                 // rotation keys: XYZ
  for (int axis = 0; axis < 3; ++axis) keyframes.u32(1).u32(3).zeros(20);  // TBC floats
  keyframes.u32(1).u32(2).zeros(4 + 36);                                   // quadratic translation
  keyframes.u32(0);                                                        // no scale keys
  EXPECT_EQ(WalkAll(kOblivion, "NiTransformData", keyframes.b), keyframes.b.size());
  Bytes quats;
  quats.u32(2).u32(3).zeros(2 * (4 + 16 + 12)).u32(0).u32(0);  // TBC quaternions
  EXPECT_EQ(WalkAll(kOblivion, "NiKeyframeData", quats.b), quats.b.size());
}

// The slot flags after the bump map depend on the game and on Texture Count.
TEST(SchemaTextures, TexturingSlotsFollowTheCountInEachGame) {
  // Oblivion: count 8 stores the flags of decal 0 and decal 1, nothing for normal or parallax.
  Bytes obl;
  obl.str("").u32(0).i32(-1).u32(2).u32(8);
  for (int slot = 0; slot < 6; ++slot) obl.u8(0);
  obl.u8(1).i32(11).u32(3).u32(2).u32(0).u8(0);  // decal 0: a TexDesc of 17 bytes
  obl.u8(0);                                     // decal 1 absent
  obl.u32(0);
  std::vector<FieldLoc> fields;
  ASSERT_EQ(WalkAll(kOblivion, "NiTexturingProperty", obl.b, &fields), obl.b.size());
  const FieldLoc* source = Find(fields, "Decal 0 Texture.Source");
  ASSERT_NE(source, nullptr);
  EXPECT_EQ(source->kind, Kind::Ref);
  EXPECT_EQ(source->offset, obl.b.size() - 4 - 1 - 17);
  EXPECT_EQ(Find(fields, "Has Normal Texture"), nullptr);

  // Fallout 3: count 10 stores normal, parallax, decal 0 and decal 1 flags.
  Bytes fo3;
  fo3.u32(0).u32(0).i32(-1).u16(0).u32(10);
  for (int slot = 0; slot < 6; ++slot) fo3.u8(0);
  fo3.u8(1).i32(4).u16(0).u8(0);                  // normal: TexDesc of 7 bytes
  fo3.u8(1).i32(5).u16(0).u8(0).f32(0);           // parallax and its offset
  fo3.u8(0).u8(1).i32(6).u16(0).u8(1).zeros(32);  // decal 1 with a transform
  fo3.u32(1).u8(1).i32(8).u16(0).u8(0).u32(0);    // one shader map
  ASSERT_EQ(WalkAll(kFallout3, "NiTexturingProperty", fo3.b, &fields), fo3.b.size());
  ASSERT_NE(Find(fields, "Parallax Texture.Source"), nullptr);
  ASSERT_NE(Find(fields, "Decal 1 Texture.Source"), nullptr);
  EXPECT_EQ(Find(fields, "Decal 0 Texture.Source"), nullptr);
  ASSERT_NE(Find(fields, "Shader Textures.Map.Source"), nullptr);
}

TEST(SchemaStrings, NamesAreInlineInOblivionAndIndicesLater) {
  Bytes obl;
  obl.str("tex").u32(0).i32(-1).u8(1).str("textures\\a.dds").i32(-1).zeros(12).u8(1).u8(1);
  std::vector<FieldLoc> fields;
  ASSERT_EQ(WalkAll(kOblivion, "NiSourceTexture", obl.b, &fields), obl.b.size());
  const FieldLoc* file = Find(fields, "File Name");
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(file->kind, Kind::SizedString);
  EXPECT_EQ(file->offset, 4u + 3 + 4 + 4 + 1);

  Bytes sky;
  sky.u32(0).u32(0).i32(-1).u8(1).u32(7).i32(-1).zeros(12).u8(1).u8(1).u8(0);
  ASSERT_EQ(WalkAll(kSkyrim, "NiSourceTexture", sky.b, &fields), sky.b.size());
  EXPECT_EQ(Find(fields, "File Name")->kind, Kind::StringIndex);

  Bytes set;
  set.u32(3).str("a.dds").str("").str("c.dds");
  ASSERT_EQ(WalkAll(kSkyrim, "BSShaderTextureSet", set.b, &fields), set.b.size());
  ASSERT_NE(Find(fields, "Textures", 2), nullptr);
  EXPECT_EQ(Find(fields, "Textures", 2)->offset, 4u + 9 + 4);
}

// Skyrim's lighting shader stores its type before the name, and the type decides the tail.
TEST(SchemaShaders, LightingShaderTailFollowsShaderType) {
  struct Case {
    uint32_t type;
    size_t tail;
  } cases[] = {{0, 0}, {1, 4}, {5, 12}, {6, 12}, {7, 8}, {11, 20}, {14, 16}, {16, 28}};
  for (const Case& c : cases) {
    Bytes b;
    b.u32(c.type).u32(0).u32(0).i32(-1).u32(0).u32(0).zeros(16).i32(-1).zeros(16).u32(3);
    b.zeros(12 + 12 + 4 + 8).zeros(c.tail);
    std::vector<FieldLoc> fields;
    EXPECT_EQ(WalkAll(kSkyrim, "BSLightingShaderProperty", b.b, &fields), b.b.size()) << c.type;
    EXPECT_EQ(fields.front().id, FieldId("Shader Type"));
  }
}

TEST(SchemaGeometry, StripPointsAreJaggedRowsOfTheStripLengths) {
  Bytes b;
  b.i32(0).u16(0).u8(0).u8(0).u8(0).u16(0).u8(0).zeros(16).u8(0).u16(0).i32(-1);
  b.u16(4);                      // triangles
  b.u16(2).u16(3).u16(5).u8(1);  // two strips of 3 and 5 points
  b.zeros(2 * 8);
  std::vector<FieldLoc> fields;
  ASSERT_EQ(WalkAll(kOblivion, "NiTriStripsData", b.b, &fields), b.b.size());
  ExpectArray(fields, "Points", Kind::Number, 8, 2);
}

// Every layout's new block walks back to its own size, in every game.
TEST(SchemaDefaults, NewBlocksOfEveryTypeWalk) {
  for (const Version& v : {kOblivion, kFallout3, kSkyrim}) {
    const Schema& schema = Schema::For(v);
    for (std::string_view type : schema.Types()) {
      std::vector<uint8_t> bytes = DefaultBytes(*schema.Find(type));
      size_t walked = 0;
      EXPECT_NO_THROW(walked = Walk(*schema.Find(type), bytes.data(), bytes.size(), nullptr))
          << type;
      EXPECT_EQ(walked, bytes.size()) << type;
    }
  }
}

TEST(SchemaDefaults, NewNodeHasUnitScaleIdentityRotationAndNoLinks) {
  std::vector<uint8_t> node = DefaultBytes(LayoutOf(kOblivion, "NiNode"));
  std::vector<FieldLoc> fields;
  ASSERT_EQ(Walk(LayoutOf(kOblivion, "NiNode"), node.data(), node.size(), &fields), node.size());
  float scale, rotation[9];
  int32_t controller;
  std::memcpy(&scale, node.data() + Find(fields, "Scale")->offset, 4);
  std::memcpy(rotation, node.data() + Find(fields, "Rotation")->offset, 36);
  std::memcpy(&controller, node.data() + Find(fields, "Controller")->offset, 4);
  EXPECT_EQ(scale, 1.0f);
  EXPECT_EQ(rotation[0], 1.0f);
  EXPECT_EQ(rotation[1], 0.0f);
  EXPECT_EQ(rotation[4], 1.0f);
  EXPECT_EQ(rotation[8], 1.0f);
  EXPECT_EQ(controller, -1);

  std::vector<uint8_t> name = DefaultBytes(LayoutOf(kSkyrim, "NiNode"));
  uint32_t index;
  std::memcpy(&index, name.data(), 4);
  EXPECT_EQ(index, 0xFFFFFFFFu);
}

TEST(SchemaDefaults, GivenNumbersSwitchOnTheirParts) {
  const Layout& texturing = LayoutOf(kOblivion, "NiTexturingProperty");
  std::vector<uint8_t> b = DefaultBytes(texturing, {{FieldId("Texture Count"), 10},
                                                    {FieldId("Has Base Texture"), 1},
                                                    {FieldId("Has Decal 3 Texture"), 1}});
  std::vector<FieldLoc> fields;
  ASSERT_EQ(Walk(texturing, b.data(), b.size(), &fields), b.size());
  ASSERT_NE(Find(fields, "Base Texture.Source"), nullptr);
  ASSERT_NE(Find(fields, "Decal 3 Texture.Source"), nullptr);
  int32_t source;
  std::memcpy(&source, b.data() + Find(fields, "Decal 3 Texture.Source")->offset, 4);
  EXPECT_EQ(source, -1);

  const Layout& set = LayoutOf(kFallout3, "BSShaderTextureSet");
  b = DefaultBytes(set, {{FieldId("Num Textures"), 2}});
  EXPECT_EQ(b, (std::vector<uint8_t>{2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
}

// A block cut short anywhere, or a count larger than the bytes left, is an error that says
// where; never a read past the end.
TEST(SchemaErrors, TruncatedBlocksFailAtEveryLength) {
  Bytes data = OblivionParticleData(3);
  for (size_t n = 0; n < data.b.size(); ++n) {
    std::vector<uint8_t> cut(data.b.begin(), data.b.begin() + n);
    EXPECT_THROW(WalkAll(kOblivion, "NiPSysData", cut), WalkError) << n;
  }
}

TEST(SchemaErrors, AbsurdCountsAreRejectedBeforeUse) {
  Bytes strips;
  strips.i32(0).u16(0).u8(0).u8(0).u8(0).u16(0).u8(0).zeros(16).u8(0).u16(0).i32(-1).u16(0);
  strips.u16(2).u16(0xFFFF).u16(0xFFFF).u8(1).zeros(8);
  try {
    WalkAll(kOblivion, "NiTriStripsData", strips.b);
    FAIL() << "no error";
  } catch (const WalkError& e) {
    EXPECT_EQ(e.offset(), strips.b.size() - 8);
    EXPECT_NE(std::string(e.what()).find("Points"), std::string::npos) << e.what();
  }

  Bytes set;
  set.u32(0x7FFFFFFF).str("a");
  EXPECT_THROW(WalkAll(kSkyrim, "BSShaderTextureSet", set.b), WalkError);
  Bytes name;
  name.u32(0xFFFFFFF0);
  EXPECT_THROW(WalkAll(kOblivion, "NiStringExtraData", name.b), WalkError);
  Bytes skin;
  skin.u32(0x40000000).zeros(8);
  EXPECT_THROW(WalkAll(kOblivion, "NiSkinPartition", skin.b), WalkError);
}

// Random bytes over every layout: a walk ends inside the bytes or throws WalkError.
TEST(SchemaErrors, RandomBytesNeverWalkPastTheEnd) {
  std::mt19937 random(7);
  for (const Version& v : {kOblivion, kSkyrim}) {
    const Schema& schema = Schema::For(v);
    for (std::string_view type : schema.Types()) {
      for (int round = 0; round < 20; ++round) {
        std::vector<uint8_t> bytes(random() % 200);
        for (uint8_t& c : bytes) c = static_cast<uint8_t>(random() % 4 == 0 ? random() : 0);
        try {
          EXPECT_LE(Walk(*schema.Find(type), bytes.data(), bytes.size(), nullptr), bytes.size());
        } catch (const WalkError& e) {
          EXPECT_LE(e.offset(), bytes.size()) << type;
        }
      }
    }
  }
}

}  // namespace
}  // namespace nif::schema
