import './styles.css';
import { mountPage } from './mountPage.jsx';

mountPage();
