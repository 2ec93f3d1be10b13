# The module registry, modules/registry.txt, for the scripts. Sourced from the repository's root:
#   registered_modules            the folders of every registered module, one a line
#   registered_modules shipped    only those delivered in dist/ and the zip (or: example)
registered_modules() {
  awk -v kind="${1:-}" '/^[a-z0-9_]/ && (kind == "" || $2 == kind) {print $1}' modules/registry.txt
}
