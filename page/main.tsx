import { render } from 'preact';
import { AppRoot } from './AppRoot';
import './styles.css';
// After the style sheet: fitting the screens into smaller windows overrides its sizes.
import './ScreenFit.css';

const root = document.getElementById('root');
if (!root) throw new Error('Missing #root element');
render(<AppRoot />, root);
