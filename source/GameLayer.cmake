# The physics settings the game layer owns: the translation cap that the
# Box2D island solver reads. Linked after Box2D wherever Box2D is used.
add_library(physics_settings STATIC ${CMAKE_CURRENT_LIST_DIR}/MaxTranslation.cpp)
target_include_directories(physics_settings PRIVATE "${KB_DEPS_DIR}/include")
set_property(TARGET kb_box2d APPEND PROPERTY INTERFACE_LINK_LIBRARIES physics_settings)
