#!/usr/bin/env bash
# The Debian package as a user gets it: built by CPack, unpacked with dpkg-deb,
# its contents and metadata checked, and its dictagro-cli run from the unpacked
# tree with a fresh HOME, where it must make the user's database and work.
# Usage: tst_paquete.sh BUILD_DIR BUILD_TREE_CLI
set -euo pipefail
build=$1
cli_arbol=$2
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
falla() { echo "FALLA: $*" >&2; exit 1; }

# Built into a folder of its own, so a parallel run never meets its files.
if ! cpack --config "$build/CPackConfig.cmake" -B "$tmp/cpack" >"$tmp/cpack.log" 2>&1; then
    cat "$tmp/cpack.log" >&2
    falla "cpack no pudo construir el paquete"
fi
shopt -s nullglob
debs=("$tmp"/cpack/dictagro_*_amd64.deb)
[ ${#debs[@]} -eq 1 ] || falla "se esperaba un dictagro_<versión>_amd64.deb: ${debs[*]:-ninguno}"
deb=${debs[0]}
echo "paquete: $(basename "$deb") ($(du -k "$deb" | cut -f1) KiB)"

# Control fields: the libraries' packages computed by dpkg-shlibdeps, and the
# SQLite driver that Qt loads as a plugin, which it cannot see.
depends=$(dpkg-deb -f "$deb" Depends)
for p in libqt6widgets6 libqt6sql6 libqt6printsupport6 libxlsxwriter libglpk40 libc6 \
    libqt6sql6-sqlite; do
    grep -q "$p" <<<"$depends" || falla "Depends no nombra $p: $depends"
done
[ "$(dpkg-deb -f "$deb" Package)" = dictagro ] || falla "nombre del paquete"
[ "$(dpkg-deb -f "$deb" Architecture)" = amd64 ] || falla "arquitectura"

raiz=$tmp/raiz
dpkg-deb -x "$deb" "$raiz"
for f in usr/bin/dictagro usr/bin/dictagro-cli \
    usr/share/applications/cr.tavur.dictagro.desktop \
    usr/share/metainfo/cr.tavur.dictagro.metainfo.xml \
    usr/share/icons/hicolor/scalable/apps/dictagro.svg \
    usr/share/icons/hicolor/16x16/apps/dictagro.png \
    usr/share/icons/hicolor/48x48/apps/dictagro.png \
    usr/share/icons/hicolor/256x256/apps/dictagro.png \
    usr/share/man/man1/dictagro.1.gz usr/share/man/man1/dictagro-cli.1.gz \
    usr/share/man/es/man1/dictagro.1.gz usr/share/man/es/man1/dictagro-cli.1.gz \
    usr/share/doc/dictagro/copyright usr/share/doc/dictagro/changelog.gz \
    usr/share/doc/dictagro/roles.sql \
    usr/share/doc/dictagro/manual/index.html; do
    [ -f "$raiz/$f" ] || falla "el paquete no trae $f"
done
# Installed programs find no DATA folder beside them: that is what sends the
# database to the user's folder.
[ ! -e "$raiz/usr/bin/DATA" ] || falla "el paquete trae usr/bin/DATA"
for b in dictagro dictagro-cli; do
    [ -x "$raiz/usr/bin/$b" ] || falla "usr/bin/$b no es ejecutable"
    if readelf -d "$raiz/usr/bin/$b" | grep -E 'RPATH|RUNPATH'; then
        falla "usr/bin/$b lleva una RPATH (del árbol de compilación)"
    fi
    ! readelf -S "$raiz/usr/bin/$b" | grep -q '\.debug_info' || falla "usr/bin/$b sin strip"
done
# Each PNG in the folder of its size: width and height from the PNG header.
for lado in 16 22 24 32 48 64 128 256; do
    png="$raiz/usr/share/icons/hicolor/${lado}x${lado}/apps/dictagro.png"
    medidas=$(od -An -tu4 --endian=big -j16 -N8 "$png" | xargs)
    [ "$medidas" = "$lado $lado" ] || falla "el icono de ${lado}x$lado mide $medidas"
done

desktop-file-validate "$raiz/usr/share/applications/cr.tavur.dictagro.desktop" ||
    falla "desktop-file-validate"
appstreamcli validate --no-net "$raiz/usr/share/metainfo/cr.tavur.dictagro.metainfo.xml" ||
    falla "appstreamcli validate"
for m in dictagro dictagro-cli; do
    avisos=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 -Z \
        "$raiz/usr/share/man/es/man1/$m.1.gz" 2>&1 >/dev/null)
    [ -z "$avisos" ] || falla "man $m: $avisos"
done

# The unpacked dictagro-cli, as a user with a fresh HOME and no XDG folders set.
home=$tmp/home
mkdir "$home"
cli() { env -i PATH=/usr/bin:/bin HOME="$home" LC_ALL=C.UTF-8 "$raiz/usr/bin/dictagro-cli" "$@"; }
base="$home/.local/share/TAVUR/NORVEDA-Dictagro V8/DICTAGRO.sqlite"

cli generar --sugerida >"$tmp/sugerida1" 2>"$tmp/err1" || { cat "$tmp/err1" >&2; falla "generar"; }
[ -f "$base" ] || falla "no se creó la base en la carpeta de datos: $(find "$home" -type f)"
grep -qF "$base" "$tmp/err1" || falla "el aviso no dice dónde está la base: $(cat "$tmp/err1")"
# Made from the factory data: the same answer as a database crear-base makes.
mkdir "$tmp/fabrica"
"$cli_arbol" crear-base "$tmp/fabrica/DICTAGRO.sqlite"
"$cli_arbol" generar --sugerida --base "$tmp/fabrica/DICTAGRO.sqlite" >"$tmp/sugerida_fabrica"
cmp -s "$tmp/sugerida1" "$tmp/sugerida_fabrica" ||
    falla "la fórmula sugerida difiere: $(cat "$tmp/sugerida1") / $(cat "$tmp/sugerida_fabrica")"
# A later run uses it as it is and says nothing.
cli materias-primas cxceIntFC_Nitrogeno=18 cxceIntFC_K2O=15 >"$tmp/mp" 2>"$tmp/err2" ||
    falla "materias-primas: $(cat "$tmp/err2")"
[ ! -s "$tmp/err2" ] || falla "segundo uso con avisos: $(cat "$tmp/err2")"
[ "$(head -c 6 "$tmp/mp")" = "RecId," ] || falla "materias-primas: $(head -1 "$tmp/mp")"

cli interpretar cxceIntProduccion_FaHa=45 cxceIntFC_K2O=15 >"$tmp/interpretacion" ||
    falla "interpretar"
# The 57 results, then a "nivel" line per soil rating.
[ "$(grep -vc '^nivel' "$tmp/interpretacion")" -eq 57 ] || falla "interpretar no dio 57 salidas"
"$cli_arbol" interpretar cxceIntProduccion_FaHa=45 cxceIntFC_K2O=15 | cmp -s - "$tmp/interpretacion" ||
    falla "la interpretación del paquete difiere de la del árbol de compilación"

cli reporte cxceIntProduccion_FaHa=45 --pdf "$home/Interpretacion.pdf" || falla "reporte"
[ "$(head -c 5 "$home/Interpretacion.pdf")" = "%PDF-" ] || falla "el reporte no es un PDF"
pdfinfo "$home/Interpretacion.pdf" | grep -q '^Pages: *1$' || falla "el reporte no tiene una página"
pdftotext "$home/Interpretacion.pdf" - | grep -q . || falla "el reporte no tiene texto"
echo "base: $base"
