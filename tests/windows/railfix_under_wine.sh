#!/usr/bin/env bash
# railfix.exe as the end-to-end tests run a program: the Linux tests call
# this with the words of railfix (RAILFIX_BINARY=this script), and it runs
# RAILFIX_EXE under RAILFIX_WINE with the same words, standard streams and
# exit status.
exec "${RAILFIX_WINE:?}" "${RAILFIX_EXE:?}" "$@"
