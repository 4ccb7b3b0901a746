# cmake -P: TEMPLATE, FRAGMENTS (folder of quorvane_fmu_fragments' files),
# OUTPUT, TOKEN, MODEL_IDENTIFIER, VERSION, DEFAULT_STEP. The version's
# template with the variable table's parts put in.
foreach(part UNITS LOG_CATEGORIES VARIABLES STRUCTURE)
  string(TOLOWER ${part} file)
  file(READ ${FRAGMENTS}/${file}.xml QUORVANE_FMU_${part})
  string(REGEX REPLACE "\n+$" "" QUORVANE_FMU_${part} "${QUORVANE_FMU_${part}}")
endforeach()
set(QUORVANE_FMU_TOKEN "${TOKEN}")
set(QUORVANE_FMU_MODEL_IDENTIFIER "${MODEL_IDENTIFIER}")
set(QUORVANE_FMU_VERSION "${VERSION}")
set(QUORVANE_FMU_DEFAULT_STEP "${DEFAULT_STEP}")
set(QUORVANE_FMU_DESCRIPTION
    "Digital controller of a single-phase two-leg inverter: PWM timer and multi-resonant voltage regulator")
configure_file(${TEMPLATE} ${OUTPUT} @ONLY)
