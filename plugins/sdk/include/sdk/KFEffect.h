/* The KF effect interface: the entry function of an effect plug-in, its
 * commands, result codes and flags, and the records the host hands it.
 *
 * The records keep the field order, widths and 4-byte alignment of their
 * 32-bit form; pointers, handles and function pointers are 8 bytes in the
 * 64-bit build and sit on 4-byte boundaries there too (pack 4), so every
 * offset follows from the field list (so a pointer field may sit on a
 * 4-byte boundary: copy it by value, never bind a reference to it). The
 * 64-bit sizes and offsets are
 * pinned below; the 32-bit ones are pinned by the same asserts when the
 * header is compiled with -m32 (the SDK's layout check does that). */
#pragma once

#include <stddef.h>
#include <stdint.h>
#include <stdarg.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The effect reference: opaque to the plug-in, passed back first to every
 * host callback and suite function. */
typedef struct PF_EffectRefOpaque* PF_ProgPtr;
typedef void** PF_Handle;
typedef int32_t PF_Err;
typedef int32_t PF_Fixed; /* 16.16 */

struct PF_InData;
struct PF_OutData;
struct PF_ParamDef;
struct PF_LayerDef;
struct HBBasicSuite;

/* Commands. */
enum {
    PF_Cmd_ABOUT = 0,
    PF_Cmd_GLOBAL_SETUP = 1,
    PF_Cmd_GLOBAL_SETDOWN = 3,
    PF_Cmd_PARAMS_SETUP = 4,
    PF_Cmd_SEQUENCE_SETUP = 5,
    PF_Cmd_SEQUENCE_RESETUP = 6,
    PF_Cmd_SEQUENCE_FLATTEN = 7,
    PF_Cmd_SEQUENCE_SETDOWN = 8,
    PF_Cmd_DO_DIALOG = 9,
    PF_Cmd_FRAME_SETUP = 10,
    PF_Cmd_RENDER = 11,
    PF_Cmd_FRAME_SETDOWN = 12,
    PF_Cmd_USER_CHANGED_PARAM = 13,
    PF_Cmd_UPDATE_PARAMS_UI = 14,
    PF_Cmd_EVENT = 15,
    PF_Cmd_ARBITRARY_CALLBACK = 22
};

/* Result codes. */
enum {
    PF_Err_NONE = 0,
    PF_Err_OUT_OF_MEMORY = 4,
    PF_Err_INTERNAL_STRUCT_DAMAGED = 512,
    PF_Err_INVALID_INDEX = 513,
    PF_Err_UNRECOGNIZED_PARAM_TYPE = 514,
    PF_Err_NOT_IMPLEMENTED = 515,
    PF_Err_BAD_CALLBACK_PARAM = 516,
    PF_Interrupt_CANCEL = 517,
    PF_Err_SPEC_VERSION_REFUSED = 1024,
    PF_Err_FLAGS_REFUSED = 1027
};

/* out_flags bits the host acts on. */
enum {
    PF_OutFlag_SEQUENCE_DATA_NEEDS_FLATTENING = 0x10,
    PF_OutFlag_DISPLAY_ERROR_MESSAGE = 0x100,
    PF_OutFlag_CUSTOM_UI = 0x8000,
    PF_OutFlag_SEND_UPDATE_PARAMS_UI = 0x4000000
};
/* Any of these bits refuses global set-up. */
#define PF_OutFlags_REFUSED_MASK 0xF8100000u

/* The host's version and identity in PF_InData. */
#define PF_HOST_VERSION_MAJOR 13
#define PF_HOST_VERSION_MINOR 0
#define PF_HOST_APPLICATION_ID 0x4B7A4D6Bu /* "KzMk", 'K' in the top byte */

/* The entry of an effect: "main" unless the PiPL names another export. */
typedef PF_Err (*PF_EntryFunc)(int32_t command, struct PF_InData* in_data, struct PF_OutData* out_data,
                               struct PF_ParamDef** params, struct PF_LayerDef* output, void* extra);

/* A pixel world: natural alignment (not pack 4), so `data` sits at 16 in
 * the 64-bit build and at 12 in the 32-bit one. The two leading words are
 * the frame library's own; `dephault` is a layer parameter's default layer
 * (-1, 0, or a track number plus one). */
typedef struct PF_LayerDef {
    int32_t reserved0;
    int32_t reserved1; /* 0xFFFF0000 in a layer default: the own input */
    int32_t world_flags;
    void* data;
    int32_t rowbytes;
    int32_t width;
    int32_t height;
    int32_t reserved2[7];
    uint32_t pix_aspect_num;
    uint32_t pix_aspect_den;
    int32_t reserved3;
    int32_t origin_x;
    int32_t origin_y;
    uint32_t pixel_format;
    int32_t dephault;
} PF_LayerDef;

/* One 8-bit pixel: alpha, red, green, blue in memory order. */
typedef struct PF_Pixel {
    uint8_t alpha;
    uint8_t red;
    uint8_t green;
    uint8_t blue;
} PF_Pixel;

#pragma pack(push, 4)

typedef struct PF_Point {
    int32_t h;
    int32_t v;
} PF_Point;

typedef struct PF_Rect {
    int32_t left;
    int32_t top;
    int32_t right;
    int32_t bottom;
} PF_Rect;

typedef struct PF_RationalScale {
    int32_t num;
    uint32_t den;
} PF_RationalScale;

/* The custom-UI registration: eleven words, kept as registered; the host
 * reads bit 0 of `events` (the composition view). */
typedef struct PF_CustomUIInfo {
    int32_t events;
    int32_t comp_ui_width;
    int32_t comp_ui_height;
    int32_t comp_ui_alignment;
    int32_t layer_ui_width;
    int32_t layer_ui_height;
    int32_t layer_ui_alignment;
    int32_t preview_ui_width;
    int32_t preview_ui_height;
    int32_t preview_ui_alignment;
    int32_t reserved;
} PF_CustomUIInfo;

/* The text table an effect hands to the localised-text callback: a tag, the
 * number of entries including the terminator (null text), the entries. */
typedef struct PF_TextTableEntry {
    const char* text; /* "$$$/key=default" */
    intptr_t fill[3];
} PF_TextTableEntry;

typedef struct PF_TextTable {
    const char* tag;
    int32_t count;
    const PF_TextTableEntry* entries;
} PF_TextTable;

/* Host callbacks: effect_ref first. */
typedef PF_Err (*PF_CheckoutParamFunc)(PF_ProgPtr effect_ref, int32_t index, int32_t time, int32_t time_step,
                                       uint32_t time_scale, struct PF_ParamDef* out);
typedef PF_Err (*PF_CheckinParamFunc)(PF_ProgPtr effect_ref, struct PF_ParamDef* def);
typedef PF_Err (*PF_AddParamFunc)(PF_ProgPtr effect_ref, int32_t index, struct PF_ParamDef* def);
typedef PF_Err (*PF_RegisterUIFunc)(PF_ProgPtr effect_ref, PF_CustomUIInfo* info);
typedef PF_Err (*PF_HostFunc)(PF_ProgPtr effect_ref, ...);
/* String lists: `defaults` is an array of string addresses ended by the
 * all-ones address (PF_STRING_LIST_END); the handle holds one address per
 * string (8 bytes each in the 64-bit build: its size / sizeof(char*) is the
 * count). The two words after the resource number are not read. */
#define PF_STRING_LIST_END ((const char*)(uintptr_t)-1)
typedef PF_Err (*PF_LoadStringListFunc)(const char* const* defaults, int32_t resource_id, int32_t, int32_t,
                                        PF_Handle* out);
typedef const char* (*PF_GetListStringFunc)(PF_Handle list, int32_t index);
typedef PF_Err (*PF_DisposeStringListFunc)(PF_Handle list);
typedef PF_Err (*PF_TextObjectFunc)(void* record, int32_t number);
typedef const char* (*PF_GetLocalizedStringFunc)(const PF_TextTable* table, int32_t index, intptr_t a, intptr_t b);

typedef struct PF_HostCallbacks {
    PF_CheckoutParamFunc checkout_param;            /* 0 */
    PF_CheckinParamFunc checkin_param;              /* 1 */
    PF_AddParamFunc add_param;                      /* 2 */
    PF_HostFunc reserved3;                          /* 3: answers 0 */
    PF_HostFunc reserved4;                          /* 4: progress (effect_ref, done, total); answers 0 */
    PF_RegisterUIFunc register_ui;                  /* 5 */
    PF_HostFunc reserved6;                          /* 6: 515 */
    PF_HostFunc reserved7;                          /* 7: 515 */
    PF_HostFunc reserved8;                          /* 8: 515 */
    PF_LoadStringListFunc load_string_list;         /* 9 */
    PF_GetListStringFunc get_list_string;           /* 10 */
    PF_DisposeStringListFunc dispose_string_list;   /* 11 */
    PF_TextObjectFunc create_text_object;           /* 12: answers 0 */
    PF_GetLocalizedStringFunc get_localized_string; /* 13 */
    PF_TextObjectFunc release_text_object;          /* 14: answers 0 */
    PF_HostFunc reserved15;                         /* 15: answers 0 */
    void* unused[6];                                /* 16 to 21: null */
} PF_HostCallbacks;

/* Utility callbacks. Slots whose bodies the host fills later keep the
 * untyped form until their records exist. */
typedef PF_Err (*PF_UtilFunc)(void);
typedef PF_Handle (*PF_NewHandleFunc)(uint64_t size);
typedef void* (*PF_LockHandleFunc)(PF_Handle h);
typedef void (*PF_UnlockHandleFunc)(PF_Handle h);
typedef void (*PF_DisposeHandleFunc)(PF_Handle h);
typedef uint64_t (*PF_GetHandleSizeFunc)(PF_Handle h);
typedef PF_Err (*PF_ResizeHandleFunc)(uint64_t size, PF_Handle* h);
typedef double (*PF_Math1Func)(double);
typedef double (*PF_Math2Func)(double, double);
typedef int32_t (*PF_SprintfFunc)(char* buffer, const char* format, ...);
typedef char* (*PF_StrcpyFunc)(char* destination, const char* source);

/* The true signatures of the world slots (14 and 15). */
typedef PF_Err (*PF_NewWorldFunc)(PF_ProgPtr effect_ref, int32_t width, int32_t height, int32_t clear,
                                  struct PF_LayerDef* world);
typedef PF_Err (*PF_DisposeWorldFunc)(PF_ProgPtr effect_ref, struct PF_LayerDef* world);

typedef struct PF_UtilityCallbacks {
    PF_UtilFunc slot0;                         /* 0: answers 0 */
    PF_UtilFunc sample_subpixel;               /* 1 */
    PF_UtilFunc sample_area;                   /* 2 */
    PF_UtilFunc slot3;                         /* 3: null */
    PF_UtilFunc slot4;                         /* 4: answers 0 */
    PF_UtilFunc composite_rect;                /* 5 */
    PF_UtilFunc blend;                         /* 6 */
    PF_UtilFunc convolve;                      /* 7 */
    PF_UtilFunc copy;                          /* 8 */
    PF_UtilFunc fill;                          /* 9 */
    PF_UtilFunc gaussian_kernel;               /* 10 */
    PF_UtilFunc iterate;                       /* 11 */
    PF_UtilFunc premultiply;                   /* 12 */
    PF_UtilFunc premultiply_color;             /* 13 */
    PF_UtilFunc new_world;                     /* 14 */
    PF_UtilFunc dispose_world;                 /* 15 */
    PF_UtilFunc iterate_origin;                /* 16 */
    PF_UtilFunc iterate_lut;                   /* 17 */
    PF_UtilFunc transfer_rect;                 /* 18 */
    PF_UtilFunc transform_world;               /* 19 */
    PF_NewHandleFunc host_new_handle;          /* 20 */
    PF_LockHandleFunc host_lock_handle;        /* 21 */
    PF_UnlockHandleFunc host_unlock_handle;    /* 22 */
    PF_DisposeHandleFunc host_dispose_handle;  /* 23 */
    PF_UtilFunc get_callback_addr;             /* 24 */
    PF_UtilFunc app;                           /* 25 */
    PF_Math1Func atan;                         /* 26 */
    PF_Math2Func atan2;                        /* 27 */
    PF_Math1Func ceil;                         /* 28 */
    PF_Math1Func cos;                          /* 29 */
    PF_Math1Func exp;                          /* 30 */
    PF_Math1Func fabs;                         /* 31 */
    PF_Math1Func floor;                        /* 32 */
    PF_Math2Func fmod;                         /* 33 */
    PF_Math2Func hypot;                        /* 34 */
    PF_Math1Func log;                          /* 35 */
    PF_Math1Func log10;                        /* 36 */
    PF_Math2Func pow;                          /* 37 */
    PF_Math1Func sin;                          /* 38 */
    PF_Math1Func sqrt;                         /* 39 */
    PF_Math1Func tan;                          /* 40 */
    PF_SprintfFunc sprintf;                    /* 41 */
    PF_StrcpyFunc strcpy;                      /* 42 */
    PF_Math1Func asin;                         /* 43 */
    PF_Math1Func acos;                         /* 44 */
    PF_UtilFunc slot45;                        /* 45: null */
    PF_UtilFunc rgb_to_hls;                    /* 46 */
    PF_UtilFunc hls_to_rgb;                    /* 47 */
    PF_UtilFunc rgb_to_yiq;                    /* 48 */
    PF_UtilFunc yiq_to_rgb;                    /* 49 */
    PF_UtilFunc luminance;                     /* 50 */
    PF_UtilFunc hue;                           /* 51 */
    PF_UtilFunc lightness;                     /* 52 */
    PF_UtilFunc saturation;                    /* 53 */
    PF_UtilFunc get_platform_data;             /* 54 */
    PF_GetHandleSizeFunc host_get_handle_size; /* 55 */
    PF_UtilFunc iterate_origin_non_clip_src;   /* 56 */
    PF_UtilFunc iterate_generic;               /* 57 */
    PF_ResizeHandleFunc host_resize_handle;    /* 58 */
    PF_UtilFunc reserved[10];                  /* 59 to 68: null */
} PF_UtilityCallbacks;

/* The input record of every call. */
typedef struct PF_InData {
    PF_HostCallbacks inter;     /* host_callbacks */
    PF_UtilityCallbacks* utils; /* utility_callbacks */
    PF_ProgPtr effect_ref;
    int32_t quality; /* 0 low, 1 high */
    uint16_t version_major;
    uint16_t version_minor;
    int32_t serial_number;
    uint32_t appl_id;   /* application_id */
    int32_t num_params; /* param_count, the input layer included */
    int32_t reserved0;
    int32_t reserved1; /* 3 */
    int32_t reserved2;
    int32_t current_time;
    int32_t time_step;
    int32_t total_time;
    int32_t speed_time_step;
    uint32_t time_scale;
    int32_t field; /* 0 whole frame, 1 and 2 the fields */
    int32_t reserved3;
    int32_t width;
    int32_t height;
    PF_Rect extent_hint;
    int32_t output_origin_x;
    int32_t output_origin_y;
    PF_RationalScale downsample_x;
    PF_RationalScale downsample_y;
    PF_RationalScale pixel_aspect_ratio;
    int32_t reserved4;
    PF_Handle global_data;
    PF_Handle sequence_data;
    PF_Handle frame_data;
    int32_t reserved5[9];
    struct HBBasicSuite* pica_basicP;   /* basic_suite */
    int32_t pre_effect_source_origin_x; /* source_origin_x */
    int32_t pre_effect_source_origin_y; /* source_origin_y */
    int32_t reserved6;
} PF_InData;

#define PF_MAX_RETURN_MESSAGE 256

/* The output record, zeroed by the host before every call. */
typedef struct PF_OutData {
    uint32_t my_version; /* plugin_version */
    char name[32];
    PF_Handle global_data;
    int32_t num_params;
    PF_Handle sequence_data;
    int32_t flat_sdata_size;
    PF_Handle frame_data;
    int32_t width;
    int32_t height;
    PF_Point origin;
    uint32_t out_flags;
    char return_msg[PF_MAX_RETURN_MESSAGE]; /* return_message */
    int32_t reserved[9];
    uint32_t out_flags2;
    int32_t reserved2;
} PF_OutData;

/* Parameter types. */
enum {
    PF_Param_LAYER = 0,
    PF_Param_SLIDER = 1,
    PF_Param_FIX_SLIDER = 2,
    PF_Param_ANGLE = 3,
    PF_Param_CHECKBOX = 4,
    PF_Param_COLOR = 5,
    PF_Param_POINT = 6,
    PF_Param_POPUP = 7,
    PF_Param_NO_DATA = 9,
    PF_Param_FLOAT_SLIDER = 10,
    PF_Param_ARBITRARY_DATA = 11,
    PF_Param_GROUP_START = 13,
    PF_Param_GROUP_END = 14,
    PF_Param_BUTTON = 15,
    PF_Param_TIMECODE = 16
};

#define PF_PUI_NO_ANIMATION 0x4u
#define PF_PUI_CONTROL 0x8u
#define PF_PUI_DISABLED 0x20u
#define PF_PUI_INVISIBLE 0x200u
#define PF_ParamFlag_CANNOT_TIME_VARY 0x2u
#define PF_ParamFlag_CANNOT_INTERP 0x4u
#define PF_ParamFlag_NO_ANIMATION 0x40u
#define PF_ParamFlag_LAYER_RESTRICTED 0x80u
#define PF_ParamFlag_VALUE_CHANGED 0x1u /* bit 0 of `id` in a per-call copy */
#define PF_MAX_PARAM_NAME 32

typedef struct PF_SliderDef { /* types 1 and 2 (16.16 for 2) */
    int32_t value;
    char value_str[32];
    char value_desc[32];
    int32_t valid_min;
    int32_t valid_max;
    int32_t slider_min;
    int32_t slider_max;
    int32_t dephault;
    int16_t precision;     /* type 2 only */
    int16_t display_flags; /* type 2 only, bit 0 percent */
} PF_SliderDef;

typedef struct PF_FloatSliderDef { /* type 10 */
    double value;
    double reserved0;
    char value_desc[32];
    float valid_min;
    float valid_max;
    float slider_min;
    float slider_max;
    float dephault;
    int16_t precision;
    int16_t display_flags;
    int32_t reserved1[2];
    uint8_t float_flag;
    uint8_t reserved2[3];
    float factor;
} PF_FloatSliderDef;

typedef struct PF_AngleDef {
    int32_t value;
    int32_t dephault;
} PF_AngleDef;

typedef struct PF_CheckBoxDef {
    int32_t value;
    uint8_t dephault;
    uint8_t reserved[3];
    const char* label;
} PF_CheckBoxDef;

typedef struct PF_ColorDef {
    PF_Pixel value;
    PF_Pixel dephault;
} PF_ColorDef;

typedef struct PF_PointDef { /* 16.16; defaults in percent */
    int32_t x_value;
    int32_t y_value;
    int32_t reserved[3];
    int32_t x_dephault;
    int32_t y_dephault;
} PF_PointDef;

typedef struct PF_PopupDef {
    int32_t value; /* 1-based */
    int16_t num_choices;
    int16_t dephault;
    const char* names; /* separated by '|' */
} PF_PopupDef;

typedef struct PF_ArbDef {
    int16_t id;
    int16_t reserved;
    PF_Handle dephault;
    PF_Handle value;
    void* refcon;
} PF_ArbDef;

typedef struct PF_ButtonDef {
    int32_t value;
    const char* label;
} PF_ButtonDef;

typedef struct PF_TimecodeDef {
    int32_t value;
    int32_t display; /* 1 .. 7 */
    int32_t dephault;
} PF_TimecodeDef;

/* One parameter: its first 56 bytes are the same in both builds; the
 * union's pointers widen to 8 bytes in the 64-bit build. */
typedef struct PF_ParamDef {
    int32_t id;
    uint32_t ui_flags;
    int16_t ui_width;
    int16_t ui_height;
    int32_t param_type;
    char name[PF_MAX_PARAM_NAME];
    uint32_t flags;
    int32_t reserved;
    union {
        PF_LayerDef ld;
        PF_SliderDef sd;
        PF_SliderDef fd;
        PF_AngleDef ad;
        PF_CheckBoxDef bd;
        PF_ColorDef cd;
        PF_PointDef td;
        PF_PopupDef pd;
        PF_FloatSliderDef fs_d;
        PF_ArbDef arb_d;
        PF_ButtonDef button_d;
        PF_TimecodeDef tc_d;
        uint8_t bytes[96];
    } u;
} PF_ParamDef;

/* The event record of command 15 (its extra record). Types: 0 new context,
 * 1 activate, 2 click, 3 drag, 4 draw, 5 deactivate, 6 close context,
 * 7 idle, 9 adjust cursor, 10 key down. */
enum {
    PF_Event_NEW_CONTEXT = 0,
    PF_Event_ACTIVATE = 1,
    PF_Event_DO_CLICK = 2,
    PF_Event_DRAG = 3,
    PF_Event_DRAW = 4,
    PF_Event_DEACTIVATE = 5,
    PF_Event_CLOSE_CONTEXT = 6,
    PF_Event_IDLE = 7,
    PF_Event_ADJUST_CURSOR = 9,
    PF_Event_KEYDOWN = 10
};
#define PF_EI_DONT_DRAW 0x1u     /* in_flags: do not draw the controls */
#define PF_EO_HANDLED_EVENT 0x1u /* out_flags */

struct PF_Context;
typedef struct PF_EventExtra {
    struct PF_Context** contextH;
    int32_t e_type;
    int32_t u[10];        /* event data; a draw: the update rectangle, then 0 */
    int32_t window_index; /* the caller's parameter index plus 1 */
    int32_t area;         /* 0 none, 1 title, 2 control */
    PF_Rect control_frame;
    PF_Rect title_frame;
    int32_t reserved;
    PF_ProgPtr callback_ref;  /* the effect reference of the call */
    PF_UtilFunc callbacks[8]; /* six coordinate conversions, then two answering 515 */
    uint32_t in_flags;
    uint32_t out_flags;
} PF_EventExtra;

/* The request of command 22 (its extra record): one function on an
 * arbitrary-data value. Functions: 1 dispose, 3 flat size, 4 flatten,
 * 5 unflatten, 6 interpolate, 7 compare. */
enum {
    PF_Arbitrary_DISPOSE_FUNC = 1,
    PF_Arbitrary_FLAT_SIZE_FUNC = 3,
    PF_Arbitrary_FLATTEN_FUNC = 4,
    PF_Arbitrary_UNFLATTEN_FUNC = 5,
    PF_Arbitrary_INTERP_FUNC = 6,
    PF_Arbitrary_COMPARE_FUNC = 7
};
typedef struct PF_ArbRequest {
    int32_t which_function;
    int16_t id;
    int16_t padding;
    int32_t refcon;
    union {
        struct {
            PF_Handle arbH;
        } dispose_func_params;
        struct {
            PF_Handle arbH;
            uint32_t* flat_data_sizePL;
        } flat_size_func_params;
        struct {
            PF_Handle arbH;
            uint32_t buf_sizeL;
            void* flat_dataPV;
        } flatten_func_params;
        struct {
            uint32_t buf_sizeL;
            const void* flat_dataPV;
            PF_Handle* arbPH;
        } unflatten_func_params;
        struct {
            PF_Handle left_arbH;
            PF_Handle right_arbH;
            int32_t unused;
            double tF;
            PF_Handle* interpPH;
        } interp_func_params;
        struct {
            PF_Handle a_arbH;
            PF_Handle b_arbH;
            int32_t* compareP;
        } compare_func_params;
    } u;
} PF_ArbRequest;

/* Pixel-service records. */
typedef struct PF_CompositeMode {
    int32_t xfer;       /* transfer mode 0..28 */
    uint32_t rand_seed; /* dissolve start state */
    uint8_t opacity;
    uint8_t rgb_only;    /* non-zero: the destination alpha is kept */
    uint16_t opacity_su; /* not read */
} PF_CompositeMode;

typedef struct PF_MaskWorld {
    PF_LayerDef mask;
    PF_Point offset;      /* must be 0, 0 */
    int32_t what_is_mask; /* 0 alpha, 1 inverted alpha, 2 luminance, 3 inverted luminance */
} PF_MaskWorld;

typedef struct PF_SampPB {
    PF_Fixed x_radius;
    PF_Fixed y_radius;
    PF_Fixed area;
    PF_LayerDef* src;
    int32_t samp_behave;  /* the host writes 0 */
    int32_t allow_asynch; /* the host writes 1 */
    int32_t motion_blur;
    PF_CompositeMode comp_mode;
    const PF_Pixel* mask0;
    const uint8_t* pf_mul; /* 256 x 256 multiply table */
    const uint8_t* pf_div; /* 256 x 256 divide table */
    int32_t reserved[8];
} PF_SampPB;

/* A 3 x 3 matrix in row order: (x, y, 1) times the matrix. */
typedef struct PF_FloatMatrix {
    double mat[3][3];
} PF_FloatMatrix;

/* 16.16 colour triples of the colour functions. */
typedef PF_Fixed PF_HLS_Pixel[3];
typedef PF_Fixed PF_YIQ_Pixel[3];

/* Pixel functions of the iteration family: 0 continues. */
typedef PF_Err (*PF_IteratePixel8Func)(void* refcon, int32_t x, int32_t y, PF_Pixel* in, PF_Pixel* out);
typedef PF_Err (*PF_IterateIndexFunc)(void* refcon, int32_t thread_index, int32_t index, int32_t count);

/* host_query selectors 2 to 5 write table addresses: the out value is
 * pointer-sized. */
typedef union PF_HostQueryValue {
    uint32_t id;
    const void* address;
} PF_HostQueryValue;

#pragma pack(pop)

#ifdef __cplusplus
}

#define KF_LAYOUT(rec, field, off32, off64) \
    static_assert(offsetof(rec, field) == (sizeof(void*) == 8 ? (off64) : (off32)), #rec " " #field)
#define KF_SIZE(rec, size32, size64) \
    static_assert(sizeof(rec) == (sizeof(void*) == 8 ? (size64) : (size32)), #rec " size")

KF_SIZE(PF_LayerDef, 84, 96);
KF_LAYOUT(PF_LayerDef, data, 12, 16);
KF_LAYOUT(PF_LayerDef, rowbytes, 16, 24);
KF_LAYOUT(PF_LayerDef, pix_aspect_num, 56, 64);
KF_LAYOUT(PF_LayerDef, origin_x, 68, 76);
KF_LAYOUT(PF_LayerDef, pixel_format, 76, 84);
KF_SIZE(PF_Pixel, 4, 4);
KF_SIZE(PF_ParamDef, 152, 152);
KF_LAYOUT(PF_ParamDef, param_type, 12, 12);
KF_LAYOUT(PF_ParamDef, name, 16, 16);
KF_LAYOUT(PF_ParamDef, flags, 48, 48);
KF_LAYOUT(PF_ParamDef, u, 56, 56);
KF_LAYOUT(PF_SliderDef, valid_min, 68, 68);
KF_LAYOUT(PF_SliderDef, dephault, 84, 84);
KF_LAYOUT(PF_SliderDef, precision, 88, 88);
KF_LAYOUT(PF_FloatSliderDef, value_desc, 16, 16);
KF_LAYOUT(PF_FloatSliderDef, valid_min, 48, 48);
KF_LAYOUT(PF_FloatSliderDef, dephault, 64, 64);
KF_LAYOUT(PF_FloatSliderDef, precision, 68, 68);
KF_LAYOUT(PF_FloatSliderDef, float_flag, 80, 80);
KF_LAYOUT(PF_FloatSliderDef, factor, 84, 84);
KF_LAYOUT(PF_CheckBoxDef, label, 8, 8);
KF_LAYOUT(PF_PointDef, x_dephault, 20, 20);
KF_LAYOUT(PF_PopupDef, dephault, 6, 6);
KF_LAYOUT(PF_PopupDef, names, 8, 8);
KF_LAYOUT(PF_ArbDef, value, 8, 12);
KF_LAYOUT(PF_ButtonDef, label, 4, 4);
KF_LAYOUT(PF_TimecodeDef, dephault, 8, 8);

KF_SIZE(PF_CustomUIInfo, 44, 44);
KF_SIZE(PF_TextTableEntry, 16, 32);
KF_SIZE(PF_TextTable, 12, 20);
KF_LAYOUT(PF_TextTable, count, 4, 8);
KF_LAYOUT(PF_TextTable, entries, 8, 12);
KF_SIZE(PF_HostCallbacks, 88, 176);
KF_LAYOUT(PF_HostCallbacks, register_ui, 20, 40);
KF_LAYOUT(PF_HostCallbacks, get_localized_string, 52, 104);
KF_SIZE(PF_UtilityCallbacks, 276, 552);
KF_LAYOUT(PF_UtilityCallbacks, host_new_handle, 80, 160);
KF_LAYOUT(PF_UtilityCallbacks, atan, 104, 208);
KF_LAYOUT(PF_UtilityCallbacks, acos, 176, 352);
KF_LAYOUT(PF_UtilityCallbacks, host_get_handle_size, 220, 440);
KF_LAYOUT(PF_UtilityCallbacks, host_resize_handle, 232, 464);

KF_SIZE(PF_InData, 280, 392);
KF_LAYOUT(PF_InData, utils, 88, 176);
KF_LAYOUT(PF_InData, effect_ref, 92, 184);
KF_LAYOUT(PF_InData, quality, 96, 192);
KF_LAYOUT(PF_InData, version_major, 100, 196);
KF_LAYOUT(PF_InData, version_minor, 102, 198);
KF_LAYOUT(PF_InData, serial_number, 104, 200);
KF_LAYOUT(PF_InData, appl_id, 108, 204);
KF_LAYOUT(PF_InData, num_params, 112, 208);
KF_LAYOUT(PF_InData, reserved1, 120, 216);
KF_LAYOUT(PF_InData, current_time, 128, 224);
KF_LAYOUT(PF_InData, time_step, 132, 228);
KF_LAYOUT(PF_InData, total_time, 136, 232);
KF_LAYOUT(PF_InData, speed_time_step, 140, 236);
KF_LAYOUT(PF_InData, time_scale, 144, 240);
KF_LAYOUT(PF_InData, field, 148, 244);
KF_LAYOUT(PF_InData, reserved3, 152, 248);
KF_LAYOUT(PF_InData, width, 156, 252);
KF_LAYOUT(PF_InData, height, 160, 256);
KF_LAYOUT(PF_InData, extent_hint, 164, 260);
KF_LAYOUT(PF_InData, output_origin_x, 180, 276);
KF_LAYOUT(PF_InData, output_origin_y, 184, 280);
KF_LAYOUT(PF_InData, downsample_x, 188, 284);
KF_LAYOUT(PF_InData, downsample_y, 196, 292);
KF_LAYOUT(PF_InData, pixel_aspect_ratio, 204, 300);
KF_LAYOUT(PF_InData, reserved4, 212, 308);
KF_LAYOUT(PF_InData, global_data, 216, 312);
KF_LAYOUT(PF_InData, sequence_data, 220, 320);
KF_LAYOUT(PF_InData, frame_data, 224, 328);
KF_LAYOUT(PF_InData, reserved5, 228, 336);
KF_LAYOUT(PF_InData, pica_basicP, 264, 372);
KF_LAYOUT(PF_InData, pre_effect_source_origin_x, 268, 380);
KF_LAYOUT(PF_InData, pre_effect_source_origin_y, 272, 384);
KF_LAYOUT(PF_InData, reserved6, 276, 388);

KF_SIZE(PF_OutData, 376, 388);
KF_LAYOUT(PF_OutData, name, 4, 4);
KF_LAYOUT(PF_OutData, global_data, 36, 36);
KF_LAYOUT(PF_OutData, num_params, 40, 44);
KF_LAYOUT(PF_OutData, sequence_data, 44, 48);
KF_LAYOUT(PF_OutData, flat_sdata_size, 48, 56);
KF_LAYOUT(PF_OutData, frame_data, 52, 60);
KF_LAYOUT(PF_OutData, width, 56, 68);
KF_LAYOUT(PF_OutData, height, 60, 72);
KF_LAYOUT(PF_OutData, origin, 64, 76);
KF_LAYOUT(PF_OutData, out_flags, 72, 84);
KF_LAYOUT(PF_OutData, return_msg, 76, 88);
KF_LAYOUT(PF_OutData, reserved, 332, 344);
KF_LAYOUT(PF_OutData, out_flags2, 368, 380);
KF_LAYOUT(PF_OutData, reserved2, 372, 384);

KF_SIZE(PF_EventExtra, 136, 176);
KF_LAYOUT(PF_EventExtra, e_type, 4, 8);
KF_LAYOUT(PF_EventExtra, u, 8, 12);
KF_LAYOUT(PF_EventExtra, window_index, 48, 52);
KF_LAYOUT(PF_EventExtra, area, 52, 56);
KF_LAYOUT(PF_EventExtra, control_frame, 56, 60);
KF_LAYOUT(PF_EventExtra, title_frame, 72, 76);
KF_LAYOUT(PF_EventExtra, callback_ref, 92, 96);
KF_LAYOUT(PF_EventExtra, callbacks, 96, 104);
KF_LAYOUT(PF_EventExtra, in_flags, 128, 168);
KF_LAYOUT(PF_EventExtra, out_flags, 132, 172);

KF_SIZE(PF_ArbRequest, 36, 48);
KF_LAYOUT(PF_ArbRequest, id, 4, 4);
KF_LAYOUT(PF_ArbRequest, refcon, 8, 8);
KF_LAYOUT(PF_ArbRequest, u, 12, 12);
KF_LAYOUT(PF_ArbRequest, u.flat_size_func_params.flat_data_sizePL, 16, 20);
KF_LAYOUT(PF_ArbRequest, u.flatten_func_params.buf_sizeL, 16, 20);
KF_LAYOUT(PF_ArbRequest, u.flatten_func_params.flat_dataPV, 20, 24);
KF_LAYOUT(PF_ArbRequest, u.unflatten_func_params.flat_dataPV, 16, 16);
KF_LAYOUT(PF_ArbRequest, u.unflatten_func_params.arbPH, 20, 24);
KF_LAYOUT(PF_ArbRequest, u.interp_func_params.right_arbH, 16, 20);
KF_LAYOUT(PF_ArbRequest, u.interp_func_params.unused, 20, 28);
KF_LAYOUT(PF_ArbRequest, u.interp_func_params.tF, 24, 32);
KF_LAYOUT(PF_ArbRequest, u.interp_func_params.interpPH, 32, 40);
KF_LAYOUT(PF_ArbRequest, u.compare_func_params.compareP, 20, 28);

KF_SIZE(PF_CompositeMode, 12, 12);
KF_LAYOUT(PF_CompositeMode, rand_seed, 4, 4);
KF_LAYOUT(PF_CompositeMode, opacity, 8, 8);
KF_LAYOUT(PF_CompositeMode, rgb_only, 9, 9);
KF_LAYOUT(PF_CompositeMode, opacity_su, 10, 10);
KF_SIZE(PF_MaskWorld, 96, 108);
KF_LAYOUT(PF_MaskWorld, offset, 84, 96);
KF_LAYOUT(PF_MaskWorld, what_is_mask, 92, 104);
KF_SIZE(PF_SampPB, 84, 100);
KF_LAYOUT(PF_SampPB, area, 8, 8);
KF_LAYOUT(PF_SampPB, src, 12, 12);
KF_LAYOUT(PF_SampPB, samp_behave, 16, 20);
KF_LAYOUT(PF_SampPB, motion_blur, 24, 28);
KF_LAYOUT(PF_SampPB, comp_mode, 28, 32);
KF_LAYOUT(PF_SampPB, mask0, 40, 44);
KF_LAYOUT(PF_SampPB, pf_mul, 44, 52);
KF_LAYOUT(PF_SampPB, pf_div, 48, 60);
KF_LAYOUT(PF_SampPB, reserved, 52, 68);
KF_SIZE(PF_FloatMatrix, 72, 72);
KF_SIZE(PF_HostQueryValue, 4, 8);

#undef KF_LAYOUT
#undef KF_SIZE
#endif
