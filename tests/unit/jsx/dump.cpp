/*
 * Turns markup trees and statements into compact text that tests compare as strings. The dump
 * overloads call each other down the tree, from node to expression and back, and each returns its
 * own piece of text. The lines_of pair makes the same kind of walk but appends tags with their
 * line numbers to one shared string. Nothing is escaped, so the output is for comparing and not
 * for parsing back.
 */
#include "dump.h"

namespace vevez::jsx::testing {
namespace {

// The separator is left out while the result is still empty, so an empty first item leaves no
// trace: "" and "a" give "a".
std::string joined(const std::vector<std::string>& items) {
  std::string out;
  for (const std::string& item : items) out += (out.empty() ? "" : ", ") + item;
  return out;
}

// Declared ahead because nodes and expressions contain each other, so the two overloads are
// mutually recursive.
void lines_of(const JsxNode& node, std::string& out);

void lines_of(const MarkupExpr& expr, std::string& out) {
  if (auto* lambda = expr.get_if<MarkupExpr::Lambda>()) {
    // A lambda body that is plain code or a block is kept as text and holds no nodes to visit.
    if (auto* markup = lambda->body.get_if<LambdaBody::Markup>()) lines_of(*markup->node, out);
  } else if (auto* a = expr.get_if<MarkupExpr::And>()) {
    lines_of(*a->node, out);
  } else if (auto* t = expr.get_if<MarkupExpr::Ternary>()) {
    // Both branches are visited, in source order, whatever the condition says.
    lines_of(*t->then_node, out);
    lines_of(*t->else_node, out);
  } else if (auto* m = expr.get_if<MarkupExpr::Map>()) {
    lines_of(*m->node, out);
  } else if (auto* n = expr.get_if<MarkupExpr::Node>()) {
    lines_of(*n->node, out);
  }
}

void lines_of(const JsxNode& node, std::string& out) {
  if (auto* e = node.get_if<JsxNode::Element>()) {
    out += (out.empty() ? "" : " ") + e->tag + ":" + std::to_string(e->line);
    for (const JsxAttr& attr : e->attrs) {
      // Markup can sit in an attribute only when its value is an expression; string values are
      // passed over.
      if (auto* v = attr.value.get_if<AttrValue::Expr>()) lines_of(v->expr, out);
    }
    for (const JsxNode& child : e->children) lines_of(child, out);
  } else if (auto* f = node.get_if<JsxNode::Fragment>()) {
    for (const JsxNode& child : f->children) lines_of(child, out);
  } else if (auto* x = node.get_if<JsxNode::Expr>()) {
    lines_of(x->expr, out);
  }
}

}  // namespace

std::string dump(const std::vector<JsxNode>& nodes) {
  std::string out;
  // Siblings are joined without a separator, since each node's text carries its own delimiters.
  for (const JsxNode& node : nodes) out += dump(node);
  return out;
}

std::string dump(const MarkupExpr& expr) {
  switch (expr.kind()) {
    case MarkupExpr::Kind::Code: return "code " + expr.as<MarkupExpr::Code>().text;
    case MarkupExpr::Kind::Lambda: {
      const auto& lambda = expr.as<MarkupExpr::Lambda>();
      std::string head = "fn(" + joined(lambda.params) + ") ";
      switch (lambda.body.kind()) {
        case LambdaBody::Kind::Expr: return head + "expr " + lambda.body.as<LambdaBody::Expr>().text;
        case LambdaBody::Kind::Block: return head + "block " + lambda.body.as<LambdaBody::Block>().text;
        case LambdaBody::Kind::Markup: return head + dump(*lambda.body.as<LambdaBody::Markup>().node);
      }
      // Reached only if the kind matches no case above, as each case returns; it gives the
      // function a value on that path.
      return "?";
    }
    case MarkupExpr::Kind::And: {
      const auto& a = expr.as<MarkupExpr::And>();
      return "and " + a.cond + " " + dump(*a.node);
    }
    case MarkupExpr::Kind::Ternary: {
      const auto& t = expr.as<MarkupExpr::Ternary>();
      return "if " + t.cond + " " + dump(*t.then_node) + " " + dump(*t.else_node);
    }
    case MarkupExpr::Kind::Map: {
      const auto& m = expr.as<MarkupExpr::Map>();
      return "map " + m.list + " (" + joined(m.params) + ") " + dump(*m.node);
    }
    case MarkupExpr::Kind::Node: return "node " + dump(*expr.as<MarkupExpr::Node>().node);
  }
  return "?";
}

std::string dump(const JsxNode& node) {
  switch (node.kind()) {
    case JsxNode::Kind::Element: {
      const auto& e = node.as<JsxNode::Element>();
      std::string out = "<" + e.tag;
      for (const JsxAttr& attr : e.attrs) {
        out += " " + attr.name;
        // An attribute whose value is neither a string nor an expression prints as its name alone.
        if (auto* s = attr.value.get_if<AttrValue::Str>()) out += "=\"" + s->text + "\"";
        if (auto* x = attr.value.get_if<AttrValue::Expr>()) out += "={" + dump(x->expr) + "}";
      }
      // Without children the short form is used, so <a></a> and <a/> dump alike.
      if (e.children.empty()) return out + "/>";
      return out + ">" + dump(e.children) + "</" + e.tag + ">";
    }
    case JsxNode::Kind::Text: return "\"" + node.as<JsxNode::Text>().text + "\"";
    case JsxNode::Kind::Expr: return "{" + dump(node.as<JsxNode::Expr>().expr) + "}";
    case JsxNode::Kind::Fragment: return "<>" + dump(node.as<JsxNode::Fragment>().children) + "</>";
  }
  return "?";
}

namespace {

// An absent value prints as "-" and an empty one as nothing, so a test can tell the two apart.
std::string either(const std::optional<std::string>& text) { return text ? *text : "-"; }

}  // namespace

// Fields follow the kind in a fixed order parted by " | ", and optional ones keep their place as
// "-", so positions do not shift.
std::string dump(const JsxStmt& stmt) {
  using S = JsxStmt;
  switch (stmt.kind()) {
    case S::Kind::Const: {
      const auto& c = stmt.as<S::Const>();
      return "const " + c.type + " " + c.name + " | " + c.init;
    }
    case S::Kind::Flux: {
      const auto& f = stmt.as<S::Flux>();
      return "flux " + f.type + " " + f.name + " | " + f.init;
    }
    case S::Kind::UseState: {
      const auto& u = stmt.as<S::UseState>();
      return "state " + u.type + " " + u.name + " | " + u.setter + " | " + u.init;
    }
    case S::Kind::UseEffect: {
      const auto& e = stmt.as<S::UseEffect>();
      // No dependency list prints "-" and an empty list prints "[]", two cases that must stay
      // distinct. The parentheses are needed because ?: binds more loosely than +.
      return "effect " + e.body + " | " + either(e.cleanup) + " | " + (e.deps ? "[" + joined(*e.deps) + "]" : "-");
    }
    case S::Kind::UseMemo: {
      const auto& m = stmt.as<S::UseMemo>();
      return "memo " + m.name + " | " + m.expr;
    }
    case S::Kind::UseRef: {
      const auto& r = stmt.as<S::UseRef>();
      return "ref " + r.name + " | " + r.init;
    }
    case S::Kind::UseController: {
      const auto& c = stmt.as<S::UseController>();
      return "controller " + c.type + " " + c.name;
    }
    case S::Kind::UseSocket: {
      const auto& s = stmt.as<S::UseSocket>();
      return "socket " + s.name + " | " + s.url + " | " + s.handler;
    }
    case S::Kind::UseEvent: {
      const auto& e = stmt.as<S::UseEvent>();
      return "event " + e.target + " | " + e.handler;
    }
    case S::Kind::UseTray: {
      const auto& t = stmt.as<S::UseTray>();
      return "tray " + t.icon + " | " + t.title + " | " + t.items + " | " + either(t.on_click);
    }
    case S::Kind::UseWindow: {
      const auto& w = stmt.as<S::UseWindow>();
      // The window's content comes last and goes through the markup dump, so a single string
      // covers the settings and the whole tree.
      return "window " + w.show + " | " + w.title + " | " + w.width + " | " + w.height + " | " + either(w.name) +
             " | " + dump(w.markup);
    }
    case S::Kind::UseRouter: return "router " + stmt.as<S::UseRouter>().name;
    case S::Kind::UsePathname: return "pathname " + stmt.as<S::UsePathname>().name;
    case S::Kind::Fun: {
      const auto& f = stmt.as<S::Fun>();
      return "fun " + f.name + " (" + f.params + ") " + f.ret + " | " + f.body;
    }
    case S::Kind::Watch: {
      const auto& w = stmt.as<S::Watch>();
      return "watch [" + joined(w.deps) + "] | " + w.body;
    }
    case S::Kind::Code: return "code " + stmt.as<S::Code>().text;
  }
  return "?";
}

std::string element_lines(const JsxNode& node) {
  // Must start empty, since lines_of puts a space before a tag whenever the string already holds
  // text.
  std::string out;
  lines_of(node, out);
  return out;
}

}  // namespace vevez::jsx::testing
