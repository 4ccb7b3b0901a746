"""Relative links of the project's Markdown pages: each names a file that
exists and, after '#', a heading of that page (as GitHub makes its anchors).

Usage: check_doc_links.py [--expect N] ROOT
  Checks ROOT/README.md and every ROOT/docs/**/*.md; exits 1 naming each
  broken link. With --expect N it exits 0 only when exactly N are broken
  (the checker's own test, on a fixture with known faults).
"""
import argparse
import pathlib
import re
import sys

LINK = re.compile(r"\]\(([^)\s]+)\)")
HEADING = re.compile(r"^#{1,6} (.*)$", re.M)
FENCE = re.compile(r"^```.*?^```", re.M | re.S)


def anchor_of(heading):
    """GitHub's anchor: lower case, punctuation but '-' and '_' dropped, spaces as '-'."""
    text = re.sub(r"[^\w\- ]", "", heading.strip().lower())
    return text.replace(" ", "-")


def anchors(page):
    return {anchor_of(h) for h in HEADING.findall(FENCE.sub("", page.read_text(encoding="utf-8")))}


def broken_links(page):
    text = FENCE.sub("", page.read_text(encoding="utf-8"))
    for link in LINK.findall(text):
        if re.match(r"^[a-z]+:", link):  # http:, https:, mailto:
            continue
        path, _, anchor = link.partition("#")
        target = (page.parent / path) if path else page
        if not target.exists():
            yield link, "no such file"
        elif anchor and target.suffix == ".md" and anchor not in anchors(target):
            yield link, f"no heading #{anchor} in {target.name}"


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("root", type=pathlib.Path)
    parser.add_argument("--expect", type=int)
    args = parser.parse_args()
    pages = [args.root / "README.md"] + sorted((args.root / "docs").rglob("*.md"))
    found = 0
    for page in pages:
        if not page.exists():
            continue
        for link, why in broken_links(page):
            print(f"{page.relative_to(args.root)}: ({link}): {why}")
            found += 1
    if args.expect is not None:
        print(f"{found} broken links, {args.expect} expected")
        return 0 if found == args.expect else 1
    if found:
        print(f"{found} broken links")
        return 1
    print(f"ok: every link of {len(pages)} pages resolves")
    return 0


if __name__ == "__main__":
    sys.exit(main())
