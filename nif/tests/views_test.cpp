// Every typed view against the tables, in every version they describe: its place in the
// inheritance, and each field it reads, with the kind it reads and the class a link points to.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "schema/layout.h"
#include "schema/registry.h"
#include "schema/tables.h"
#include "view.h"

namespace nif::detail {
namespace {

using Holds = ViewField::Holds;

std::vector<std::string_view> ChainOf(const Type& type) {
  std::vector<std::string_view> chain;
  for (const Type* t = &type; t; t = t->GetBaseType()) chain.push_back(t->GetTypeName());
  return chain;
}

bool Reads(Holds holds, schema::Kind kind) {
  switch (holds) {
    case Holds::kNumber:
      return kind == schema::Kind::Number;
    case Holds::kText:
      return kind == schema::Kind::SizedString || kind == schema::Kind::StringIndex;
    case Holds::kLink:
      return kind == schema::Kind::Ref || kind == schema::Kind::Ptr;
  }
  return false;
}

// The class the table names for the link id of layout; NiObject when it names none.
std::string_view TargetIn(const schema::Layout& layout, uint32_t id) {
  for (const schema::LinkTarget& t : schema::LinkTargets(layout)) {
    if (t.id == id) return t.type;
  }
  return NiObject::TYPE.GetTypeName();
}

// True when the type or one of its ancestors declares the field the path starts with.
bool DeclaredAlongChain(const Type& type, const std::string& path) {
  const std::string name = path.substr(0, path.find('.'));
  const schema::Registry& registry = schema::Registry::Get();
  for (const Type* t = &type; t; t = t->GetBaseType()) {
    auto decl = registry.blocks.find(t->GetTypeName());
    if (decl == registry.blocks.end()) continue;
    for (const schema::FieldDecl& f : decl->second.fields) {
      if (f.name == name) return true;
    }
  }
  return false;
}

TEST(Views, EveryViewHasTheTablesAncestry) {
  for (const ViewEntry* view : Views()) {
    const std::string& name = view->type->GetTypeName();
    SCOPED_TRACE(name);
    EXPECT_EQ(ChainOf(*view->type), schema::Schema::Ancestry(name));
    EXPECT_EQ(&InternType(name), view->type);
  }
}

// A field the view's type does not declare, or a kind or class other than the view's, would
// read as nothing or as the wrong thing in the versions where it differs.
TEST(Views, EveryFieldIsTheTablesInEachVersion) {
  for (const ViewEntry* view : Views()) {
    for (const ViewField& f : view->fields) {
      const std::string& path = f.field->path();
      SCOPED_TRACE(view->type->GetTypeName() + "." + path);
      EXPECT_TRUE(DeclaredAlongChain(*view->type, path));
      size_t layouts = 0;
      for (const schema::tables::GameVersion& game : schema::tables::kGames) {
        const schema::Schema& schema = schema::Schema::For(game.version);
        for (std::string_view type : schema.Types()) {
          if (!InternType(std::string(type)).IsDerivedType(*view->type)) continue;
          const schema::Layout& layout = *schema.Find(type);
          for (const schema::Op& op : layout.ops) {
            if (op.id != f.field->id()) continue;
            ++layouts;
            EXPECT_TRUE(Reads(f.holds, op.kind)) << type << " in " << game.word;
            if (f.holds == Holds::kLink) {
              EXPECT_EQ(TargetIn(layout, op.id), f.target->GetTypeName())
                  << type << " in " << game.word;
            }
          }
        }
      }
      EXPECT_GT(layouts, 0u) << "no layout of any version has the field";
    }
  }
}

TEST(Views, AFieldNoTableDeclaresIsRefused) {
  schema::Registry::Get();  // the tables are loaded: a new name is checked at once
  EXPECT_THROW(NumberField("Num Chidlren"), std::logic_error);
  EXPECT_THROW(TextField("Base Texture.Name"), std::logic_error);
  EXPECT_NO_THROW(TextField("Name"));
}

}  // namespace
}  // namespace nif::detail
