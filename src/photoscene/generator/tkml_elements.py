"""Element table of the photo-scene format: one entry per element class.

Attribute: A(xml, stem, const, type, default, always, round, compress, ids)
  type: u32, i32, dbl, bool, str, byte, ids, or the name of an enumeration of the class.
  always: written whatever the value (otherwise omitted while it equals the default).
  round: rounding factor of the double writer (0 writes the value as it is).
  ids: names of the id-list family (add, count, get, set, clear).
Enumeration: E(name, unknown, converters, values=[(value, text, constant suffix)]).
Class: K(name, tag, attrs, enums, children=[(tag, 'list'|'single')], ...)
  default: 'never' (always written), 'attrs' (skipped while every attribute is at its default
  and every single child is absent or default) or 'custom'.
"""


class A:
    def __init__(self, xml, stem, const, type, default=None, always=False, round=0, compress=False, ids=None):
        self.xml, self.stem, self.const, self.type = xml, stem, const, type
        self.default, self.always, self.round, self.compress, self.ids = default, always, round, compress, ids


class E:
    def __init__(self, name, unknown, converters, values):
        self.name, self.unknown, self.converters, self.values = name, unknown, converters, values


class K:
    def __init__(self, name, tag, attrs=(), enums=(), children=(), default='never', record=False,
                 text=False, content=None, extra_public='', extra_private='', copy_extra=False):
        self.name, self.tag, self.attrs, self.enums, self.children = name, tag, list(attrs), list(enums), list(children)
        self.default, self.record, self.text, self.content = default, record, text, content
        self.extra_public, self.extra_private, self.copy_extra = extra_public, extra_private, copy_extra


def ID(): return A('i', 'Id', 'ID', 'u32')
def NAME(): return A('n', 'Name', 'NAME', 'str')
def XYZ(always=False, round=0, default='0.0'):
    return [A(c, c.upper(), c.upper(), 'dbl', default, always=always, round=round) for c in 'xyz']


def IDS(xml, const, add, count, get, set_, clear, compress, always=False):
    return A(xml, None, const, 'ids', always=always, compress=compress, ids=(add, count, get, set_, clear))


AXIS = E('Eaxis', 0, ['GetAxis'], [(1, 'x', 'AXIS_X'), (2, 'y', 'AXIS_Y'), (3, 'z', 'AXIS_Z')])
LENS = E('EcameraLensType', 1, ['GetCameraLensType'], [
    (1, 'recti', 'CAMERALENSTYPE_RECTILINEAR'), (2, 'feff', 'CAMERALENSTYPE_FISHEYEFULLFRAME'),
    (3, 'fefs', 'CAMERALENSTYPE_FISHEYEFULLSPHERE'), (4, 'fec', 'CAMERALENSTYPE_FISHEYECROPPED'),
    (5, 'fecs', 'CAMERALENSTYPE_FISHEYECROPPEDWITHANGLEMORETHAN180DEGREES'), (6, 'sunex', 'CAMERALENSTYPE_FISHEYESUNEX')])
DISTO = E('EdistoType', 1, ['GetDistoType'], [
    (1, 'disto3d', 'DISTOTYPE_DISTO3D'), (2, 'disto234d', 'DISTOTYPE_DISTO234D'), (3, 'disto35d', 'DISTOTYPE_DISTO35D'),
    (4, 'disto3i', 'DISTOTYPE_DISTO3I'), (5, 'disto234i', 'DISTOTYPE_DISTO234I'), (6, 'disto35i', 'DISTOTYPE_DISTO35I'),
    (7, 'disto357i', 'DISTOTYPE_DISTO357I'), (8, 'disto357d', 'DISTOTYPE_DISTO357D'), (9, 'disto357d_td2', 'DISTOTYPE_DISTO357D_TD2')])
INTERLACING = E('Einterlacing', 1, ['GetInterlacing'], [(1, 'n', 'INTERLACING_NONE'), (2, 'e', 'INTERLACING_EVEN'), (3, 'o', 'INTERLACING_ODD')])
UEK = lambda unknown: E('EinfoStatus', unknown, ['GetInfoStatus'], [(1, 'u', 'INFOSTATUS_UNKNOWN'), (2, 'e', 'INFOSTATUS_ESTIMATED'), (3, 'k', 'INFOSTATUS_KNOWN')])
FILMBACK = E('EfilmbackUnit', 1, ['GetFilmbackUnit'], [(1, 'mm', 'FILMBACKUNIT_MILLIMETER'), (2, 'in', 'FILMBACKUNIT_INCH')])

PLANE_ATTRS = [A('img', 'ImagePath', 'IMAGEPATH', 'str'), A('url', 'ImageUrl', 'IMAGEURL', 'str'), A('hash', 'ImageHash', 'IMAGEHASH', 'str'),
               A('b', 'BeginFrame', 'BEGINFRAME', 'u32'), A('e', 'EndFrame', 'ENDFRAME', 'u32'), A('s', 'FrameStep', 'FRAMESTEP', 'u32', '1')]

VALUE_LISTS = [('VINT', 'list'), ('VBOOL', 'list'), ('VREAL', 'list'), ('VSTR', 'list'), ('VCLR', 'list'), ('VBLOB', 'list'), ('CFRM', 'list')]


def component(name, tag, default='0.0'):
    return K(name, tag, XYZ(default=default), default='attrs')


CLASSES = [
    # Project and project-level children
    K('Project', 'TKML', [A('v', 'Version', 'VERSION', 'str', '"1.4.21"', always=True), A('app', 'Application', 'APPLICATION', 'str', '"QUARVEL"', always=True),
                          A('path', 'Path', 'PATH', 'str'), A('wrs', 'WorldSystemId', 'WORLDSYSTEMID', 'u32'), A('id', 'ProjectId', 'PROJECTID', 'str')],
      children=[('L', 'list'), ('RSYS', 'list'), ('CSYS', 'list'), ('PREL', 'list'), ('CCSTR', 'list'), ('CINF', 'list'), ('SHOT', 'list'),
                ('MOSAIC', 'single'), ('MTL', 'list'), ('SOBJ', 'list'), ('CFRM', 'list'), ('RULER', 'list'), ('PREFS', 'single'),
                ('EXPORT', 'single'), ('TRNG', 'single'), ('ANIM', 'list'), ('MGRP', 'list'), ('XREF', 'list'), ('CHUNK', 'list'),
                ('XCLUSTER', 'list'), ('BBOX', 'single'), ('TRK', 'list')]),
    K('Preferences', 'PREFS', children=VALUE_LISTS),
    K('Xref', 'XREF', [A('url', 'Url', 'URL', 'str', always=True), A('t', 'Type', 'TYPE', 'Etype', '0', always=True), A('id', 'Id', 'ID', 'str')],
      [E('Etype', 0, ['GetType'], [(1, 'refproject', 'TYPE_REFPROJECT'), (2, 'markers2D', 'TYPE_MARKERS2D'), (3, 'locators', 'TYPE_LOCATORS'),
                                   (4, 'l_colors', 'TYPE_L_COLORS'), (5, 'mesh', 'TYPE_MESH'), (6, 'proxymesh', 'TYPE_PROXYMESH'),
                                   (7, 'project', 'TYPE_PROJECT'), (8, 'project_thumbnail', 'TYPE_PROJECT_THUMBNAIL')])]),
    K('Chunk', 'CHUNK', [ID(), NAME(), IDS('s', 'SHOTID', 'AddShotId', 'GetShotIdCount', 'GetShotId', 'SetShotId', 'ClearShotIds', True)],
      default='attrs', record=True),
    K('Cluster', 'XCLUSTER', [ID(), NAME()], children=[('XREF', 'list'), ('BBOX', 'single')], record=True),
    K('BoundingBox', 'BBOX', children=[('P', 'list')]),

    # Cameras
    K('CameraInfo', 'CINF', [
        ID(), NAME(), A('type', 'CameraLensType', 'CAMERALENSTYPE', 'EcameraLensType', '1'),
        A('sw', 'ScanWidth', 'SCANWIDTH', 'u32', always=True), A('sh', 'ScanHeight', 'SCANHEIGHT', 'u32', always=True),
        A('fbs', 'FilmBackStatus', 'FILMBACKSTATUS', 'EinfoStatus', '1'),
        A('fbw', 'FilmBackWidth', 'FILMBACKWIDTH', 'dbl', '32.0'), A('fbh', 'FilmBackHeight', 'FILMBACKHEIGHT', 'dbl', '24.0'),
        A('ufb', 'FilmbackUnit', 'FILMBACKUNIT', 'EfilmbackUnit', '1'),
        A('fovs', 'ViewFieldStatus', 'VIEWFIELDSTATUS', 'EinfoStatus', '2'), A('fovx', 'ViewField', 'VIEWFIELD', 'dbl', '50.0'),
        A('ds', 'DistortionStatus', 'DISTORTIONSTATUS', 'EinfoStatus', '1'),
        A('rd', 'Distortion', 'DISTORTION', 'dbl'), A('rd2', 'Distortion2', 'DISTORTION2', 'dbl'), A('rd3', 'Distortion3', 'DISTORTION3', 'dbl'),
        A('td1', 'TangentDistortion1', 'TANGENTDISTORTION1', 'dbl'), A('td2', 'TangentDistortion2', 'TANGENTDISTORTION2', 'dbl'),
        A('rstatus', 'RadiusStatus', 'RADIUSSTATUS', 'EinfoStatus', '1'), A('radius', 'Radius', 'RADIUS', 'dbl'),
        A('hd', 'HighDistortion', 'HIGHDISTORTION', 'dbl', '-1.0'),
        A('pps', 'PrincipalPointStatus', 'PRINCIPALPOINTSTATUS', 'EinfoStatus', '1'),
        A('ppx', 'PrincipalPointX', 'PRINCIPALPOINTX', 'dbl', '0.5'), A('ppy', 'PrincipalPointY', 'PRINCIPALPOINTY', 'dbl', '0.5'),
        A('a', 'AnamorphicSqueeze', 'ANAMORPHICSQUEEZE', 'dbl', '1.0'), A('distoType', 'DistoType', 'DISTOTYPE', 'EdistoType', '1')],
      [LENS,
       E('EinfoStatus', 0, ['GetInfoStatus', 'GetFilmBackStatus', 'GetViewFieldStatus', 'GetDistortionStatus', 'GetRadiusStatus', 'GetPrincipalPointStatus'],
         [(1, 'k', 'INFOSTATUS_KNOWN'), (2, 'c', 'INFOSTATUS_CONSTANT'), (3, 'v', 'INFOSTATUS_VARIABLE'), (4, 'i', 'INFOSTATUS_INFINITE'),
          (5, 'u', 'INFOSTATUS_UNKNOWN'), (6, 's', 'INFOSTATUS_UNKNOWN_SHARED')]),
       FILMBACK, DISTO],
      children=[('CCSTR', 'list'), ('DISTO', 'single'), ('RESP', 'single')], record=True),
    K('CameraFrame', 'CFRM', [
        NAME(), A('type', 'CameraLensType', 'CAMERALENSTYPE', 'EcameraLensType', '1'), A('t', 'Time', 'TIME', 'u32'),
        A('cf', 'CalibrationFlag', 'CALIBRATIONFLAG', 'bool'), A('fovx', 'ViewField', 'VIEWFIELD', 'dbl', always=True),
        A('rd', 'Distortion', 'DISTORTION', 'dbl'), A('rd2', 'Distortion2', 'DISTORTION2', 'dbl'), A('rd3', 'Distortion3', 'DISTORTION3', 'dbl'),
        A('td1', 'TangentDistortion1', 'TANGENTDISTORTION1', 'dbl'), A('td2', 'TangentDistortion2', 'TANGENTDISTORTION2', 'dbl'),
        A('hd', 'HighDistortion', 'HIGHDISTORTION', 'dbl', '-1.0'), A('pr', 'PixelRatio', 'PIXELRATIO', 'dbl', '1.0'),
        A('ppx', 'PrincipalPointX', 'PRINCIPALPOINTX', 'dbl', '0.5'), A('ppy', 'PrincipalPointY', 'PRINCIPALPOINTY', 'dbl', '0.5'),
        A('radius', 'Radius', 'RADIUS', 'dbl'), A('distoType', 'DistoType', 'DISTOTYPE', 'EdistoType', '1')],
      [LENS, DISTO], children=[('T', 'single'), ('R', 'single')]),
    K('CameraConstraint', 'CCSTR', [
        NAME(), A('k', 'Kind', 'KIND', 'Ekind', '1'), A('is', 'InfoStatus', 'INFOSTATUS', 'EinfoStatus', '1'),
        A('fovx', 'ViewField', 'VIEWFIELD', 'dbl'), A('a', 'Axis', 'AXIS', 'Eaxis', '0'), A('ef', 'EnabledFlag', 'ENABLEDFLAG', 'bool', 'true'),
        A('ux', 'Ux', 'UX', 'dbl'), A('uy', 'Uy', 'UY', 'dbl'), A('uz', 'Uz', 'UZ', 'dbl'), A('camid', 'Camid', 'CAMID', 'u32')],
      [E('Ekind', 1, ['GetKind'], [(1, 'f', 'KIND_FOCAL'), (2, 'pan', 'KIND_PAN'), (3, 'pln', 'KIND_PLANE'), (4, 'd', 'KIND_DOLLY'),
                                   (5, 'fix', 'KIND_FIXED'), (6, 'pos', 'KIND_POS')]),
       UEK(1), AXIS],
      children=[('P', 'single'), ('TRNG', 'list')]),
    K('CameraDistortion', 'DISTO', children=[('FUNC', 'single')], default='attrs'),
    K('CameraResponse', 'RESP', children=[('FUNC', 'single')], default='attrs'),
    K('Exif', 'EXIF', [A('t', 'Time', 'TIME', 'u32')], children=[('VINT', 'list'), ('VREAL', 'list'), ('VSTR', 'list')]),
    K('TimeRange', 'TRNG', [A('t', 'Time', 'TIME', 'i32', always=True), A('d', 'Duration', 'DURATION', 'i32', '1'),
                            A('f', 'FrameRate', 'FRAMERATE', 'dbl', '24.0', always=True)]),
    K('AnimationPath', 'ANIM', [ID(), NAME()], children=[('CFRM', 'list')], record=True),

    # Reference and calibration systems
    K('CalibrationSystem', 'CSYS', [ID(), NAME(), A('l0', 'OriginId', 'ORIGINID', 'u32')],
      children=[('L', 'list'), ('RDST', 'single'), ('RAXIS', 'list')], record=True),
    K('ReferenceSystem', 'RSYS', [ID(), NAME(), A('l0', 'OriginId', 'ORIGINID', 'u32')],
      children=[('RDST', 'single'), ('RAXIS', 'list')], record=True),
    K('ReferenceAxis', 'RAXIS', [A('a', 'Axis', 'AXIS', 'Eaxis', '0', always=True), A('l1', 'FirstLocatorId', 'FIRSTLOCATORID', 'u32'),
                                 A('l2', 'SecondLocatorId', 'SECONDLOCATORID', 'u32'), A('l3', 'ThirdLocatorId', 'THIRDLOCATORID', 'u32')], [AXIS]),
    K('ReferenceDistance', 'RDST', [A('d', 'Distance', 'DISTANCE', 'dbl', '1.0'), A('l1', 'FirstLocatorId', 'FIRSTLOCATORID', 'u32', always=True),
                                    A('l2', 'SecondLocatorId', 'SECONDLOCATORID', 'u32', always=True)]),
    K('Gis', 'GIS', [A('datum', 'Datum', 'DATUM', 'Edatum', '0', always=True), A('lat', 'Latitude', 'LATITUDE', 'dbl', always=True),
                     A('lon', 'Longitude', 'LONGITUDE', 'dbl', always=True), A('alt', 'Altitude', 'ALTITUDE', 'dbl', always=True),
                     A('csys', 'CoordinateSystem', 'COORDINATESYSTEM', 'EcoordinateSystem', '0', always=True)],
      [E('Edatum', 0, ['GetDatum'], [(1, 'WGS84', 'DATUM_WGS84')]),
       E('EcoordinateSystem', 0, ['GetCoordinateSystem'], [(1, 'ECEF', 'COORDINATESYSTEM_ECEF'), (2, 'ENU', 'COORDINATESYSTEM_ENU')])]),

    # Shots
    K('Shot', 'SHOT', [
        ID(), NAME(), A('ci', 'CameraInfoId', 'CAMERAINFOID', 'u32'), A('w', 'Width', 'WIDTH', 'u32', always=True),
        A('h', 'Height', 'HEIGHT', 'u32', always=True), A('vup', 'ViewUpCorrection', 'VIEWUPCORRECTION', 'EviewUpCorrection', '1'),
        A('z', 'BackgroundDepth', 'BACKGROUNDDEPTH', 'dbl'), A('tf', 'TextureFlag', 'TEXTUREFLAG', 'bool', 'true'),
        A('row', 'RowPosition', 'ROWPOSITION', 'dbl', round=1000), A('col', 'ColumnPosition', 'COLUMNPOSITION', 'dbl', round=1000),
        A('sync', 'SynchronizationFlag', 'SYNCHRONIZATIONFLAG', 'bool'), A('tick', 'SynchronizationTick', 'SYNCHRONIZATIONTICK', 'dbl', round=1000),
        A('ref', 'SynchronizationReference', 'SYNCHRONIZATIONREFERENCE', 'bool')],
      [E('EviewUpCorrection', 1, ['GetViewUpCorrection'], [(1, 'n', 'VIEWUPCORRECTION_NONE'), (2, 'r90cw', 'VIEWUPCORRECTION_R90CW'),
                                                          (3, 'r180', 'VIEWUPCORRECTION_R180'), (4, 'r90ccw', 'VIEWUPCORRECTION_R90CCW')])],
      children=[('TRNG', 'single'), ('CFRM', 'list'), ('IPLN', 'single'), ('MPLN', 'single'), ('TPLN', 'single'), ('DPLN', 'single')], record=True),

    # Planes
    K('ImagePlane', 'IPLN', [
        A('k', 'Kind', 'KIND', 'Ekind', '1'), A('img', 'ImagePath', 'IMAGEPATH', 'str'), A('url', 'ImageUrl', 'IMAGEURL', 'str'),
        A('src', 'SourceImageUrl', 'SOURCEIMAGEURL', 'str'), A('hash', 'ImageHash', 'IMAGEHASH', 'str'),
        A('b', 'BeginFrame', 'BEGINFRAME', 'u32'), A('e', 'EndFrame', 'ENDFRAME', 'u32'), A('s', 'FrameStep', 'FRAMESTEP', 'u32', '1'),
        A('cf', 'CurrentFrame', 'CURRENTFRAME', 'i32', '-1'), A('im', 'Interlacing', 'INTERLACING', 'Einterlacing', '1'),
        A('g', 'GroundLevel', 'GROUNDLEVEL', 'dbl', '1.0', round=100), A('d', 'Depth', 'DEPTH', 'dbl'),
        A('eb', 'ExposureBias', 'EXPOSUREBIAS', 'dbl', '1.0')],
      [E('Ekind', 1, ['GetKind'], [(1, 'pln', 'KIND_PLANE'), (2, 'cube', 'KIND_CUBE'), (3, 'cyl', 'KIND_CYLINDER'),
                                   (4, 'ccyl', 'KIND_CLOSEDCYLINDER'), (5, 'sph', 'KIND_SPHERE'), (6, 'nadir', 'KIND_NADIR')]), INTERLACING],
      children=[('IFRM', 'list'), ('EQLZ', 'single'), ('EXIF', 'list')]),
    K('MaskPlane', 'MPLN', PLANE_ATTRS + [A('im', 'Interlacing', 'INTERLACING', 'Einterlacing', '1'), A('v', 'Invert', 'INVERT', 'bool'),
                                          A('c', 'Channel', 'CHANNEL', 'Echannel', '2')],
      [INTERLACING, E('Echannel', 2, ['GetChannel'], [(1, 'a', 'CHANNEL_ALPHA'), (2, 'r', 'CHANNEL_RED'), (3, 'g', 'CHANNEL_GREEN'), (4, 'b', 'CHANNEL_BLUE')])],
      default='attrs'),
    K('TexturePlane', 'TPLN', PLANE_ATTRS, default='attrs'),
    K('DepthPlane', 'DPLN', PLANE_ATTRS + [A('sc', 'Scale', 'SCALE', 'dbl', '1.0')], default='attrs'),
    K('ImageFrame', 'IFRM', [A('t', 'Time', 'TIME', 'u32'), A('f', 'Face', 'FACE', 'Eface', '1'), A('rl', 'ReductionLevel', 'REDUCTIONLEVEL', 'u32')],
      [E('Eface', 1, ['GetFace'], [(1, 'na', 'FACE_NOTAPPLICABLE'), (2, 'f', 'FACE_FRONT'), (3, 'r', 'FACE_RIGHT'), (4, 'b', 'FACE_BACK'),
                                   (5, 'l', 'FACE_LEFT'), (6, 'u', 'FACE_UP'), (7, 'd', 'FACE_DOWN')])],
      children=[('M', 'list'), ('CTR', 'list')]),
    K('ContourMask', 'CTR', [A('i', 'Id', 'ID', 'u32', always=True), NAME(), A('t', 'Type', 'TYPE', 'Etype', '0', always=True),
                             A('v', 'Invert', 'INVERT', 'bool')],
      [E('Etype', 0, ['GetType'], [(1, 'p2d', 'TYPE_P2D'), (2, 'p3d', 'TYPE_P3D')])], children=[('V', 'list')], record=True),

    # Locators, markers and tracks
    K('Locator', 'L', [ID(), NAME(), A('u', 'Usage', 'USAGE', 'Eusage', '3'), A('a', 'Automatic', 'AUTOMATIC', 'bool'),
                       A('d', 'Uptodate', 'UPTODATE', 'bool', 'true'), A('s', 'Scale', 'SCALE', 'dbl', '1.0'),
                       IDS('v', 'SHOTSID', 'AddShotsId', 'GetShotsIdCount', 'GetShotsId', 'SetShotsId', 'ClearShotsIds', True)],
      [E('Eusage', 3, ['GetUsage'], [(1, 'n', 'USAGE_NONE'), (2, 'k', 'USAGE_KEY'), (3, 'p', 'USAGE_POINT'), (4, 'a', 'USAGE_ALL')])],
      children=[('P', 'list'), ('C', 'single')], record=True),
    K('Position', 'P', [A('t', 'Time', 'TIME', 'u32')] + XYZ(always=True) + [A('csys', 'CoordinateSystem', 'COORDINATESYSTEM', 'ECoordinateSystem', '1')],
      [E('ECoordinateSystem', 1, ['GetCoordinateSystem'], [(1, 'xyz', 'COORDINATESYSTEM_XYZ'), (2, 'lla', 'COORDINATESYSTEM_LLA'), (3, 'ecef', 'COORDINATESYSTEM_ECEF')])]),
    K('Color', 'C', [A('r', 'Red', 'RED', 'byte', always=True), A('g', 'Green', 'GREEN', 'byte', always=True), A('b', 'Blue', 'BLUE', 'byte', always=True)]),
    K('Marker', 'M', [
        A('i', 'LocatorId', 'LOCATORID', 'u32'), A('k', 'Kind', 'KIND', 'Ekind', '6')] + XYZ(always=True, round=1000000) + [
        A('t', 'MarkerType', 'MARKERTYPE', 'EmarkerType', '1'), A('re', 'ResidualError', 'RESIDUALERROR', 'dbl', round=100),
        A('tt', 'TrackingThreshold', 'TRACKINGTHRESHOLD', 'dbl'), A('tm', 'TrackingMode', 'TRACKINGMODE', 'EtrackingMode', '1'),
        A('cf', 'CompletedFlag', 'COMPLETEDFLAG', 'bool', 'true'), A('cs', 'CorrelationScore', 'CORRELATIONSCORE', 'dbl'),
        A('sc', 'Scale', 'SCALE', 'dbl', '1.0'), A('ls', 'Sign', 'SIGN', 'i32')],
      [E('Ekind', 6, ['GetKind'], [(1, 'b', 'KIND_BEGIN'), (2, 'i', 'KIND_INTER'), (3, 'a', 'KIND_AUTO'), (4, 'e', 'KIND_END'),
                                   (5, 'p', 'KIND_POINT'), (6, 's', 'KIND_SINGLE'), (7, 'm', 'KIND_MATCH'), (8, 'f', 'KIND_FAKE')]),
       E('EmarkerType', 1, ['GetMarkerType'], [(1, '2d', 'MARKERTYPE_MARKER2D'), (2, '3d', 'MARKERTYPE_MARKER3D')]),
       E('EtrackingMode', 1, ['GetTrackingMode'], [(1, 'n', 'TRACKINGMODE_NONE'), (2, 'fw', 'TRACKINGMODE_FORWARD'),
                                                   (3, 'bw', 'TRACKINGMODE_BACKWARD'), (4, 'bd', 'TRACKINGMODE_BIDIRECTIONAL')])],
      children=[('TKP', 'single'), ('TKA', 'single')], content=('TKP', 'TKA', 'Econtent', ['CONTENT_TRACKINGPATTERN', 'CONTENT_TRACKINGAREA', 'CONTENT_NONE'])),
    K('TrackingPattern', 'TKP', [A('o', 'DefaultOffset', 'DEFAULTOFFSET', 'u32', '7')], children=[('RECT', 'single')]),
    K('TrackingArea', 'TKA', [A('o', 'DefaultOffset', 'DEFAULTOFFSET', 'u32', '15')], children=[('RECT', 'single')]),
    K('Rectangle', 'RECT', [A('l', 'Left', 'LEFT', 'dbl', always=True), A('r', 'Right', 'RIGHT', 'dbl', always=True),
                            A('t', 'Top', 'TOP', 'dbl', always=True), A('b', 'Bottom', 'BOTTOM', 'dbl', always=True)]),
    K('PointRelation', 'PREL', [
        NAME(), A('rs', 'ReferenceSystemId', 'REFERENCESYSTEMID', 'u32'), A('t', 'Type', 'TYPE', 'Etype', '0', always=True),
        A('is', 'InfoStatus', 'INFOSTATUS', 'EinfoStatus', '1'), A('v', 'CoordinateValue', 'COORDINATEVALUE', 'dbl'),
        IDS('ll', 'LOCATORID', 'AddLocatorId', 'GetLocatorIdCount', 'GetLocatorId', 'SetLocatorId', 'ClearLocatorIds', True),
        A('ef', 'EnabledFlag', 'ENABLEDFLAG', 'bool', 'true')],
      [E('Etype', 0, ['GetType'], [(1, 'x', 'TYPE_XAXIS'), (2, 'y', 'TYPE_YAXIS'), (3, 'z', 'TYPE_ZAXIS'), (4, 'c', 'TYPE_COPLANAR'),
                                   (5, 'a', 'TYPE_ANGLE'), (6, 'p', 'TYPE_POSITION'), (7, 'd', 'TYPE_DISTANCE')]), UEK(1)],
      children=[('P', 'single')]),
    K('Track', 'TRK', [ID()], children=[('P', 'single'), ('KP', 'list'), ('KPG', 'list')], record=True),
    K('KeyGroup', 'KPG', [A('pid', 'ProjectId', 'PROJECTID', 'str')], children=[('P', 'single'), ('KP', 'list')]),
    K('KeyPoint', 'KP', [A('sid', 'ShotId', 'SHOTID', 'u32'), A('x', 'X', 'X', 'dbl', always=True, round=1000000),
                         A('y', 'Y', 'Y', 'dbl', always=True, round=1000000), A('z', 'Z', 'Z', 'dbl', round=1000000),
                         A('t', 'Type', 'TYPE', 'Etype', '1')],
      [E('Etype', 1, ['GetType'], [(1, '2d', 'TYPE_2D'), (2, '3d', 'TYPE_3D')])]),

    # Typed values
    K('IntegerValue', 'VINT', [A('n', 'Name', 'NAME', 'str', always=True), A('v', 'Value', 'VALUE', 'i32', always=True)]),
    K('BooleanValue', 'VBOOL', [A('n', 'Name', 'NAME', 'str', always=True), A('v', 'Value', 'VALUE', 'bool', always=True)]),
    K('RealValue', 'VREAL', [A('n', 'Name', 'NAME', 'str', always=True), A('v', 'Value', 'VALUE', 'dbl', always=True)]),
    K('StringValue', 'VSTR', [A('n', 'Name', 'NAME', 'str', always=True), A('v', 'Value', 'VALUE', 'str', always=True)]),
    K('ColorValue', 'VCLR', [A('n', 'Name', 'NAME', 'str', always=True), A('r', 'Red', 'RED', 'byte', always=True),
                             A('g', 'Green', 'GREEN', 'byte', always=True), A('b', 'Blue', 'BLUE', 'byte', always=True)]),

    # Scene objects, transforms and rulers
    K('SceneObject', 'SOBJ', [ID(), NAME()],
      children=[('XF', 'list'), ('CMESH', 'single'), ('MESH', 'single'), ('LINE', 'single'), ('SOBJ', 'list'), ('L', 'list')], record=True,
      extra_private=('  CtkmlTransform* SpareTransform() const;\n'
                     '  mutable std::vector<std::unique_ptr<CtkmlTransform>> m_spareTransforms;  // handed out for indexes past the list\n')),
    K('Transform', 'XF', [A('t', 'Time', 'TIME', 'u32')],
      children=[('T', 'single'), ('R', 'single'), ('S', 'single'), ('RP', 'single'), ('RPC', 'single'), ('RA', 'single'),
                ('SP', 'single'), ('SPC', 'single')], default='attrs'),
    component('Translation', 'T'),
    component('Rotation', 'R'),
    component('Scaling', 'S', '1.0'),
    component('RotationPivot', 'RP'),
    component('RotationCompensation', 'RPC'),
    component('RotationAxis', 'RA'),
    component('ScalingPivot', 'SP'),
    component('ScalingCompensation', 'SPC'),
    K('Ruler', 'RULER', [NAME()], children=[('XF', 'single'), ('V', 'list')]),

    # Meshes and materials
    K('Mesh', 'MESH', [A('m', 'MaterialId', 'MATERIALID', 'u32')],
      children=[('V', 'list'), ('TC', 'list'), ('F', 'list'), ('N', 'list'), ('SE', 'list'), ('MG', 'list')]),
    K('CompactMesh', 'CMESH', [A('xrefid', 'XrefId', 'XREFID', 'str'), A('q', 'Quality', 'QUALITY', 'u32', always=True),
                               A('b', 'BoundingBox', 'BOUNDINGBOX', 'str')]),
    K('Line', 'LINE', children=[('V', 'list')]),
    K('Vertex', 'V', XYZ(always=True)),
    K('Normal', 'N', XYZ(always=True, round=1000)),
    K('TextureCoordinate', 'TC', [A('u', 'U', 'U', 'dbl', always=True, round=10000), A('v', 'V', 'V', 'dbl', always=True, round=10000)]),
    K('Face', 'F', [IDS('v', 'VERTEXIDS', 'AddVertexId', 'GetVertexIdCount', 'GetVertexId', 'SetVertexId', 'ClearVertexIds', False, always=True),
                    IDS('n', 'NORMALIDS', 'AddNormalId', 'GetNormalIdCount', 'GetNormalId', 'SetNormalId', 'ClearNormalIds', False, always=True),
                    IDS('t', 'TEXCOORDIDS', 'AddTexCoordId', 'GetTexCoordIdCount', 'GetTexCoordId', 'SetTexCoordId', 'ClearTexCoordIds', False)]),
    K('SharpEdge', 'SE', [IDS('v', 'VERTEXIDS', 'AddVertexId', 'GetVertexIdCount', 'GetVertexId', 'SetVertexId', 'ClearVertexIds', False)], default='attrs'),
    K('MaterialGroup', 'MG', [A('m', 'MaterialId', 'MATERIALID', 'u32', always=True),
                              IDS('f', 'FACEIDS', 'AddFaceId', 'GetFaceIdCount', 'GetFaceId', 'SetFaceId', 'ClearFaceIds', True, always=True)]),
    K('Material', 'MTL', [ID(), NAME(), A('a', 'Alpha', 'ALPHA', 'dbl', '1.0')], children=[('C', 'single'), ('MAP', 'single')], record=True,
      content=('C', 'MAP', 'Econtent', ['CONTENT_COLOR', 'CONTENT_TEXTUREMAP', 'CONTENT_NONE'])),
    K('TextureMap', 'MAP', [A('img', 'ImagePath', 'IMAGEPATH', 'str', always=True),
                            IDS('sl', 'SHOTIDS', 'AddShotId', 'GetShotIdCount', 'GetShotId', 'SetShotId', 'ClearShotIds', True)]),
    K('MappingGroup', 'MGRP', [NAME(), A('m', 'MaterialIndex', 'MATERIALINDEX', 'u32'), A('du', 'DensityU', 'DENSITYU', 'dbl', '1.0'),
                               A('dv', 'DensityV', 'DENSITYV', 'dbl', '1.0'), A('s', 'ReExtractionState', 'REEXTRACTIONSTATE', 'bool')],
      children=[('FG', 'list')]),
    K('FaceGroup', 'FG', [A('o', 'ObjectIndex', 'OBJECTINDEX', 'u32', always=True),
                          IDS('f', 'FACEINDEXES', 'AddFaceIndex', 'GetFaceIndexCount', 'GetFaceIndex', 'SetFaceIndex', 'ClearFaceIndexes', True, always=True)]),
    K('BinaryObject', 'VBLOB', [A('n', 'Name', 'NAME', 'str', always=True), A('s', 'Size', 'SIZE', 'u32', always=True)],
      default='custom', text=True, copy_extra=True,
      extra_public=('  // The first stored byte; the stored bytes are GetSize() meaningful bytes, then zero padding.\n'
                    '  void SetBytes(const unsigned char* data, std::uint32_t count);\n'
                    '  const unsigned char* GetBytes() const { return m_bytes.data(); }\n'
                    '  std::uint32_t GetStoredByteCount() const { return static_cast<std::uint32_t>(m_bytes.size()); }\n'),
      extra_private=('  std::uint32_t m_padding = 0;\n  std::vector<unsigned char> m_bytes;\n'
                     '  std::uint32_t m_phase = 0;\n  unsigned char m_carry = 0;\n')),

    # Export preferences
    K('ExportPreferences', 'EXPORT', [
        A('ulin', 'LinearUnit', 'LINEARUNIT', 'ElinearUnit', '3'), A('uang', 'AngularUnit', 'ANGULARUNIT', 'EangularUnit', '1'),
        A('start', 'FirstFrame', 'FIRSTFRAME', 'i32', '1'), A('anim', 'AnimateScene', 'ANIMATESCENE', 'bool'),
        A('ufb', 'FilmbackUnit', 'FILMBACKUNIT', 'EfilmbackUnit', '1'), A('ipds', 'ImagePlaneDistortion', 'IMAGEPLANEDISTORTION', 'bool'),
        A('ipd', 'ImagePlaneDistance', 'IMAGEPLANEDISTANCE', 'i32', '100'), A('ls', 'LocatorScale', 'LOCATORSCALE', 'dbl', '1.0'),
        A('forviewer', 'ExportForViewer', 'EXPORTFORVIEWER', 'bool'), A('avatar', 'ImportAvatar', 'IMPORTAVATAR', 'bool'),
        A('loadscript', 'ImportCameraScript', 'IMPORTCAMERASCRIPT', 'bool'), A('loadtex', 'LoadTexture', 'LOADTEXTURE', 'bool'),
        A('complvl', 'VirtoolsCompressionLevel', 'VIRTOOLSCOMPRESSIONLEVEL', 'i32', '5'), A('upaxis', 'UpAxis', 'UPAXIS', 'EupAxis', '2')],
      [E('ElinearUnit', 3, ['GetLinearUnit'], [(1, 'mm', 'LINEARUNIT_MILLIMETER'), (2, 'cm', 'LINEARUNIT_CENTIMETER'), (3, 'm', 'LINEARUNIT_METER'),
                                               (4, 'km', 'LINEARUNIT_KILOMETER'), (5, 'in', 'LINEARUNIT_INCH'), (6, 'ft', 'LINEARUNIT_FOOT'),
                                               (7, 'yd', 'LINEARUNIT_YARD'), (8, 'mi', 'LINEARUNIT_MILE')]),
       E('EangularUnit', 1, ['GetAngularUnit'], [(1, 'deg', 'ANGULARUNIT_DEGREE'), (2, 'rad', 'ANGULARUNIT_RADIAN')]),
       FILMBACK,
       E('EupAxis', 2, ['GetUpAxis'], [(1, 'xvector', 'UPAXIS_XVECTOR'), (2, 'yvector', 'UPAXIS_YVECTOR'), (3, 'zvector', 'UPAXIS_ZVECTOR'),
                                       (4, 'mxvector', 'UPAXIS_MINUSXVECTOR'), (5, 'myvector', 'UPAXIS_MINUSYVECTOR'), (6, 'mzvector', 'UPAXIS_MINUSZVECTOR')])],
      children=VALUE_LISTS + [('XF', 'single'), ('GIS', 'single')]),

    # Panoramas and mosaics
    K('Mosaic', 'MOSAIC', [NAME(), A('ci', 'CameraInfoId', 'CAMERAINFOID', 'u32'),
                           IDS('sl', 'SHOTID', 'AddShotId', 'GetShotIdCount', 'GetShotId', 'SetShotId', 'ClearShotIds', True),
                           A('gcu', 'CubicGroundLevel', 'CUBICGROUNDLEVEL', 'dbl', '1.0', round=100),
                           A('gcl', 'CylindricGroundLevel', 'CYLINDRICGROUNDLEVEL', 'dbl', '1.0', round=100)],
      children=[('STITCH', 'list'), ('CFRM', 'list'), ('PAN', 'single'), ('RDA', 'single'), ('HZ', 'single'), ('HS', 'list'), ('CINF', 'single')]),
    K('Stitching', 'STITCH', [A('s1', 'FirstShotId', 'FIRSTSHOTID', 'u32', always=True), A('s2', 'SecondShotId', 'SECONDSHOTID', 'u32')]),
    K('Horizon', 'HZ', [A('ef', 'EnabledFlag', 'ENABLEDFLAG', 'bool', 'true')], children=[('R', 'single')], default='attrs'),
    K('Panorama', 'PAN', [
        A('pf', 'PanoramaFormat', 'PANORAMAFORMAT', 'EpanoramaFormat', '9'), A('if', 'ImageFormat', 'IMAGEFORMAT', 'EimageFormat', '1'),
        A('sf', 'SharpenFilter', 'SHARPENFILTER', 'EsharpenFilter', '1'), A('rm', 'MixingMethod', 'MIXINGMETHOD', 'EmixingMethod', '3'),
        A('int', 'Interpolation', 'INTERPOLATION', 'Einterpolation', '2'), A('path', 'OutputPath', 'OUTPUTPATH', 'str'),
        A('fx', 'FileExtension', 'FILEEXTENSION', 'bool', 'true'), A('vw', 'ViewportWidth', 'VIEWPORTWIDTH', 'u32', always=True),
        A('vh', 'ViewportHeight', 'VIEWPORTHEIGHT', 'u32', always=True), A('cx', 'CubeExtension', 'CUBEEXTENSION', 'EcubeExtension', '2'),
        A('w', 'Width', 'WIDTH', 'u32'), A('h', 'Height', 'HEIGHT', 'u32'), A('br', 'BestRenderingSize', 'BESTRENDERINGSIZE', 'bool'),
        A('ac', 'AutoCrop', 'AUTOCROP', 'bool'), A('cam', 'ExportCam', 'EXPORTCAM', 'bool'),
        A('usedefinedviewport', 'UseDefinedViewport', 'USEDEFINEDVIEWPORT', 'bool'), A('renderorder', 'UseShotsOrder', 'USESHOTSORDER', 'bool')],
      [E('EpanoramaFormat', 9, ['GetPanoramaFormat'], [
          (1, 'qt4', 'PANORAMAFORMAT_QUICKTIME4'), (2, 'qt5', 'PANORAMAFORMAT_QUICKTIME5'), (3, 'sw3d', 'PANORAMAFORMAT_SHOCKWAVE3D'),
          (4, 'vrml', 'PANORAMAFORMAT_VRML'), (5, 'cube', 'PANORAMAFORMAT_CUBE'), (6, 'cyl', 'PANORAMAFORMAT_CYLINDER'),
          (7, 'ccyl', 'PANORAMAFORMAT_CLOSEDCYLINDER'), (8, 'sph', 'PANORAMAFORMAT_SPHERE'), (9, 'pln', 'PANORAMAFORMAT_PLANE'),
          (10, 'ivpsph', 'PANORAMAFORMAT_SPHERICALPUREPLAYER'), (11, 'ivpcyl', 'PANORAMAFORMAT_CYLINDRICALPUREPLAYER'),
          (12, 'ivpcube', 'PANORAMAFORMAT_CUBICALPUREPLAYER')]),
       E('EimageFormat', 1, ['GetImageFormat'], [
          (1, 'jpg', 'IMAGEFORMAT_JPG'), (2, 'psd', 'IMAGEFORMAT_PSD'), (3, 'iff', 'IMAGEFORMAT_IFF'), (4, 'pic', 'IMAGEFORMAT_PIC'),
          (5, 'png', 'IMAGEFORMAT_PNG'), (6, 'ppm', 'IMAGEFORMAT_PPM'), (7, 'sgi', 'IMAGEFORMAT_SGI'), (8, 'tga', 'IMAGEFORMAT_TGA'),
          (9, 'tif', 'IMAGEFORMAT_TIF'), (10, 'ivp', 'IMAGEFORMAT_IVP'), (11, 'spiv', 'IMAGEFORMAT_SPIV'), (12, 'exr', 'IMAGEFORMAT_EXR'),
          (13, 'hdr', 'IMAGEFORMAT_HDR')]),
       E('EsharpenFilter', 1, ['GetSharpenFilter'], [(1, 'none', 'SHARPENFILTER_NONE'), (2, 'normal', 'SHARPENFILTER_NORMAL'),
                                                     (3, 'more', 'SHARPENFILTER_MORE'), (4, 'most', 'SHARPENFILTER_MOST')]),
       E('EmixingMethod', 3, ['GetMixingMethod'], [(1, 'smart', 'MIXINGMETHOD_SMART'), (2, 'blnd', 'MIXINGMETHOD_BLND'),
                                                   (3, 'warp', 'MIXINGMETHOD_WARP'), (4, 'ext', 'MIXINGMETHOD_EXT')]),
       E('Einterpolation', 2, ['GetInterpolation'], [(1, 'nearest', 'INTERPOLATION_NEAREST'), (2, 'bilinear', 'INTERPOLATION_BILINEAR'),
                                                     (3, 'bicubic', 'INTERPOLATION_BICUBIC'), (4, 'mitchell', 'INTERPOLATION_MITCHELL'),
                                                     (5, 'lanczos3', 'INTERPOLATION_LANCZOS3'), (6, 'lanczos4', 'INTERPOLATION_LANCZOS4'),
                                                     (7, 'lanczos5', 'INTERPOLATION_LANCZOS5')]),
       E('EcubeExtension', 2, ['GetCubeExtension'], [(1, 'num', 'CUBEEXTENSION_NUMBERED'), (2, 'tk', 'CUBEEXTENSION_TOKMUND')])]),

    # Functions and lookup tables
    K('Func', 'FUNC', [A('dim', 'Dim', 'DIM', 'u32', '1')], default='custom', text=True, copy_extra=True,
      extra_public=('  void ClearFUNC() { m_rows.clear(); }\n'
                    '  void AppendFUNC(std::vector<double> row) { m_rows.push_back(std::move(row)); }\n'
                    '  std::uint32_t GetFUNCSize() const { return static_cast<std::uint32_t>(m_rows.size()); }\n'
                    '  // A copy of the row; std::out_of_range outside the rows.\n'
                    '  std::vector<double> GetValuesAt(int index) const;\n'),
      extra_private=('  std::vector<std::vector<double>> m_rows;\n'
                     '  std::vector<double> m_pendingRow;  // values read but not yet a full row\n'
                     '  std::string m_pendingToken;        // a number cut by the end of a piece of text\n')),
    K('LookupTable', 'LUT', [A('c', 'Channel', 'CHANNEL', 'Echannel', '1')],
      [E('Echannel', 1, ['GetChannel'], [(1, 'l', 'CHANNEL_LUMINANCE'), (2, 'r', 'CHANNEL_RED'), (3, 'g', 'CHANNEL_GREEN'), (4, 'b', 'CHANNEL_BLUE')])],
      default='custom', text=True, copy_extra=True,
      extra_public=('  void ClearLUT() { m_entries.clear(); }\n'
                    '  void AppendLUT(unsigned char value) { m_entries.push_back(value); }\n'
                    '  std::uint32_t GetLUTSize() const { return static_cast<std::uint32_t>(m_entries.size()); }\n'
                    '  // std::out_of_range outside the entries.\n'
                    '  unsigned char GetLUTAt(int index) const;\n'),
      extra_private=('  std::vector<unsigned char> m_entries;\n'
                     '  bool m_pendingDigits = false;  // an entry cut by the end of a piece of text\n'
                     '  unsigned m_pendingValue = 0;\n')),
    K('EqualizationFunction', 'EQLZ', [A('b', 'Balance', 'BALANCE', 'dbl')], children=[('EQPR', 'list')]),
    K('PairEqualizationFunc', 'EQPR', [
        A('i', 'Id', 'ID', 'u32', always=True), A('ml', 'Ml', 'ML', 'dbl', '-1.0', always=True, round=100),
        A('w', 'Width', 'WIDTH', 'u32', always=True), A('h', 'Height', 'HEIGHT', 'u32', always=True),
        A('x', 'X', 'X', 'dbl', always=True, round=100), A('y', 'Y', 'Y', 'dbl', always=True, round=100),
        A('dx', 'Dx', 'DX', 'dbl', always=True, round=100000000), A('dy', 'Dy', 'DY', 'dbl', always=True, round=100000000)],
      children=[('LUT', 'list')], record=True),

    # Hot spots and render areas
    K('HotSpot', 'HS', [
        A('d', 'Description', 'DESCRIPTION', 'str'), A('tg', 'Target', 'TARGET', 'Etarget', '1'), A('tn', 'WindowName', 'WINDOWNAME', 'str'),
        A('qt', 'IsQTVR', 'ISQTVR', 'bool'), A('c', 'Controller', 'CONTROLLER', 'bool'), A('p', 'Pan', 'PAN', 'dbl'),
        A('t', 'Tilt', 'TILT', 'dbl'), A('f', 'FieldOfView', 'FIELDOFVIEW', 'dbl')],
      [E('Etarget', 1, ['GetTarget'], [(1, 'same', 'TARGET_SAME'), (2, 'new', 'TARGET_NEW'), (3, 'name', 'TARGET_NAMED'),
                                       (4, 'plug', 'TARGET_PLUGIN'), (5, 'play', 'TARGET_QTPLAYER')])],
      children=[('CTR', 'single'), ('URL', 'single')]),
    K('URLAddress', 'URL', [A('t', 'Type', 'TYPE', 'Etype', '0', always=True), A('a', 'Address', 'ADDRESS', 'str')],
      [E('Etype', 0, ['GetType'], [(1, 'http', 'TYPE_HTTP'), (2, 'mail', 'TYPE_MAIL'), (3, 'ftp', 'TYPE_FTP'), (4, 'other', 'TYPE_OTHER')])]),
    K('RenderArea', 'RDA', [A('w', 'Width', 'WIDTH', 'u32', always=True), A('h', 'Height', 'HEIGHT', 'u32', always=True),
                            A('k', 'Kind', 'KIND', 'Ekind', '1')],
      [E('Ekind', 1, ['GetKind'], [(1, 'pln', 'KIND_PLANAR'), (2, 'cyl', 'KIND_CYLINDRICAL'), (3, 'sph', 'KIND_SPHERICAL')])],
      children=[('RECT', 'single'), ('CFRM', 'single')]),
]
