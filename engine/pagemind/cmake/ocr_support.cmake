# Inpainting (OpenCV photo) for the fold-line eraser, and the light Tesseract
# model folder models/tessfast beside the engine library for the layout probe.
find_package(OpenCV 4 REQUIRED COMPONENTS photo)
target_link_libraries(pagemind PRIVATE opencv_photo)

set(ORVANTA_TESSFAST_ENG "/usr/share/tesseract-ocr/5/tessdata/eng.traineddata"
    CACHE FILEPATH "English language data placed in models/tessfast for the layout probe")
set(_tessfast_dir "${CMAKE_LIBRARY_OUTPUT_DIRECTORY}/models/tessfast")
if(EXISTS "${ORVANTA_TESSFAST_ENG}")
  file(MAKE_DIRECTORY "${_tessfast_dir}")
  file(CREATE_LINK "${ORVANTA_TESSFAST_ENG}" "${_tessfast_dir}/eng.traineddata" COPY_ON_ERROR SYMBOLIC)
else()
  message(STATUS "pagemind: no ${ORVANTA_TESSFAST_ENG}; the layout probe uses Tesseract's standard data")
endif()
